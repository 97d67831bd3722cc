/*
 * Turns the bytes of a 64-bit PE file into a PeImage, and loads such bytes from disk. parsePe
 * wraps them in a Reader and reads the headers first, because the section list found there is what
 * later turns image addresses into file offsets. Imports, delay imports and resources follow in
 * that order, with each structure copied out through a bounds check. The first check that fails
 * writes its reason to *error, and false travels back up through the callers. Names and resource
 * data are copied, so the result does not depend on the input buffer.
 */
#include "pe_reader.h"

#include <windows.h>

#include <cstring>

namespace {

// Keeps a reference to the file's bytes and a pointer to the caller's error string, so both must
// outlive it. readHeaders must succeed before any other read method is used.
class Reader {
public:
    Reader(const std::vector<uint8_t>& file, std::string* error) : file_(file), error_(error) {}

    // Returns false so that a check can record its reason and leave in one statement.
    bool fail(const std::string& why) {
        *error_ = why;
        return false;
    }

    // Copies a structure at a file offset, refusing reads past the end.
    template <typename T>
    bool at(uint64_t offset, T* out, const char* what) {
        // Written as a subtraction because offset + sizeof(T) could wrap around; the first test
        // keeps the subtraction from going below zero. In a 100-byte file, 8 bytes at offset 96
        // are refused, as only 4 remain.
        if (offset > file_.size() || file_.size() - offset < sizeof(T))
            return fail(std::string(what) + " lies outside the file");
        std::memcpy(out, file_.data() + offset, sizeof(T));
        return true;
    }

    bool readHeaders() {
        IMAGE_DOS_HEADER dos;
        if (!at(0, &dos, "DOS header")) return false;
        if (dos.e_magic != IMAGE_DOS_SIGNATURE) return fail("no MZ signature");
        // The field is signed. A negative value becomes an offset above 2 GiB, which the next read
        // refuses for any file that readFile accepts.
        ntOffset_ = static_cast<uint32_t>(dos.e_lfanew);
        if (!at(ntOffset_, &nt_, "NT headers")) return false;
        if (nt_.Signature != IMAGE_NT_SIGNATURE) return fail("no PE signature");
        if (nt_.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
            return fail("not a PE32+ image");
        // With a shorter optional header, the data directories in nt_ would really be bytes of the
        // section table.
        if (nt_.FileHeader.SizeOfOptionalHeader < sizeof(IMAGE_OPTIONAL_HEADER64))
            return fail("optional header too small");
        // Uses the size stored in the file, which may exceed the structure's. With NT headers at
        // 128 and a size of 240, the table starts at 128 + 24 + 240 = 392.
        uint64_t table = ntOffset_ + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                         nt_.FileHeader.SizeOfOptionalHeader;
        for (unsigned i = 0; i < nt_.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            // A section count that is too large ends here, at the end of the file.
            if (!at(table + i * sizeof(section), &section, "section table")) return false;
            sections_.push_back(section);
        }
        return true;
    }

    const IMAGE_NT_HEADERS64& nt() const { return nt_; }

    // Maps an address relative to the image base to a file offset, for `size`
    // bytes that must lie in one section's raw data.
    bool offsetOf(uint32_t rva, uint32_t size, uint64_t* offset) {
        for (const IMAGE_SECTION_HEADER& s : sections_) {
            uint64_t begin = s.VirtualAddress;
            // The range covers raw data only, as memory that is zero-filled at load has no bytes
            // in the file. For a section at address 0x1000 with raw data at 0x400, address 0x1010
            // gives offset 0x410.
            uint64_t end = begin + s.SizeOfRawData;
            if (rva >= begin && uint64_t(rva) + size <= end) {
                *offset = s.PointerToRawData + (rva - begin);
                // The section header itself may claim more data than the file has.
                if (*offset + size > file_.size()) return fail("section data lies outside the file");
                return true;
            }
        }
        return fail("address " + std::to_string(rva) + " is in no section's data");
    }

    bool string(uint32_t rva, std::string* out) {
        uint64_t offset;
        // Only the first byte is mapped; the scan then walks the file's bytes directly and fails
        // if it reaches the end without a zero byte.
        if (!offsetOf(rva, 1, &offset)) return false;
        out->clear();
        for (; offset < file_.size(); ++offset) {
            char c = static_cast<char>(file_[offset]);
            if (c == '\0') return true;
            out->push_back(c);
        }
        return fail("unterminated name");
    }

    IMAGE_DATA_DIRECTORY directory(unsigned index) const {
        // The file may declare fewer than the usual 16 directories. One beyond that count is
        // reported as empty, which callers take as absent.
        if (index >= nt_.OptionalHeader.NumberOfRvaAndSizes) return IMAGE_DATA_DIRECTORY{0, 0};
        return nt_.OptionalHeader.DataDirectory[index];
    }

    bool readImports(std::vector<std::string>* names) {
        IMAGE_DATA_DIRECTORY dir = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        // Having no import directory is not an error; the list stays empty.
        if (dir.VirtualAddress == 0) return true;
        // The loop has no count to go by: it ends at the terminating entry or when offsetOf
        // refuses the next address.
        for (uint32_t rva = dir.VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            uint64_t offset;
            IMAGE_IMPORT_DESCRIPTOR d;
            if (!offsetOf(rva, sizeof(d), &offset) || !at(offset, &d, "import descriptor"))
                return false;
            if (d.Name == 0 && d.FirstThunk == 0) return true;  // the terminating entry
            std::string name;
            if (!string(d.Name, &name)) return false;
            names->push_back(name);
        }
    }

    bool readDelayImports(std::vector<std::string>* names) {
        IMAGE_DATA_DIRECTORY dir = directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
        if (dir.VirtualAddress == 0) return true;
        for (uint32_t rva = dir.VirtualAddress;; rva += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
            uint64_t offset;
            IMAGE_DELAYLOAD_DESCRIPTOR d;
            if (!offsetOf(rva, sizeof(d), &offset) || !at(offset, &d, "delay-load descriptor"))
                return false;
            // Must come before the attribute check, because the all-zero terminating entry has
            // that bit clear as well.
            if (d.DllNameRVA == 0) return true;
            // Bit 0 says the fields are relative to the image base. Without it they are full
            // addresses, which offsetOf cannot map.
            if (!(d.Attributes.AllAttributes & 1)) return fail("delay-load descriptor uses addresses, not RVAs");
            std::string name;
            if (!string(d.DllNameRVA, &name)) return false;
            names->push_back(name);
        }
    }

    // Resource tree: type, then name, then language, then the data entry.
    bool readResources(std::vector<PeResource>* out) {
        IMAGE_DATA_DIRECTORY dir = directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
        if (dir.VirtualAddress == 0) return true;
        uint64_t base;
        // The whole tree must lie in one section. The base and size stored next are the limits
        // that resourceAt enforces.
        if (!offsetOf(dir.VirtualAddress, dir.Size, &base)) return false;
        resourceBase_ = base;
        resourceSize_ = dir.Size;
        uint32_t path[3];
        return readResourceLevel(0, 0, path, out);
    }

private:
    // Each level fills its own slot of path, so an icon image may arrive at its data with {3, 4,
    // 1033}. Recursion goes no deeper than level 2, so an entry that points back to an earlier
    // directory ends in an error, not an endless descent.
    bool readResourceLevel(uint32_t dirOffset, int level, uint32_t path[3], std::vector<PeResource>* out) {
        IMAGE_RESOURCE_DIRECTORY header;
        if (!resourceAt(dirOffset, &header)) return false;
        // Named entries and numeric ones follow each other in a single array, so one loop covers
        // both.
        unsigned count = header.NumberOfNamedEntries + header.NumberOfIdEntries;
        for (unsigned i = 0; i < count; ++i) {
            IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
            if (!resourceAt(dirOffset + sizeof(header) + i * sizeof(entry), &entry)) return false;
            path[level] = entry.Name;
            bool isDirectory = entry.OffsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY;
            // The high bit marks a subdirectory and the rest is an offset from the start of the
            // tree: 0x80000018 is a directory at 0x18.
            uint32_t child = entry.OffsetToData & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY;
            if (level < 2) {
                if (!isDirectory) return fail("resource tree has data above the language level");
                if (!readResourceLevel(child, level + 1, path, out)) return false;
                continue;
            }
            if (isDirectory) return fail("resource tree is deeper than type/name/language");
            IMAGE_RESOURCE_DATA_ENTRY data;
            if (!resourceAt(child, &data)) return false;
            uint64_t offset;
            // Unlike the offsets inside the tree, this one is relative to the image base, so it
            // goes through offsetOf.
            if (!offsetOf(data.OffsetToData, data.Size, &offset)) return false;
            PeResource r{path[0], path[1], path[2], {}};
            r.data.assign(file_.begin() + offset, file_.begin() + offset + data.Size);
            out->push_back(r);
        }
        return true;
    }

    // Structures of the resource tree are addressed from the tree's start and
    // must stay within it (which also rules out runaway offsets).
    template <typename T>
    bool resourceAt(uint32_t offset, T* out) {
        if (offset > resourceSize_ || resourceSize_ - offset < sizeof(T))
            return fail("resource directory entry lies outside the resource data");
        return at(resourceBase_ + offset, out, "resource directory");
    }

    const std::vector<uint8_t>& file_;
    std::string* error_;
    uint32_t ntOffset_ = 0;
    IMAGE_NT_HEADERS64 nt_{};
    std::vector<IMAGE_SECTION_HEADER> sections_;
    uint64_t resourceBase_ = 0;
    uint32_t resourceSize_ = 0;
};

}  // namespace

// The image is left untouched if the headers are refused. If a later step fails, it may be partly
// filled, so callers must not use it after false.
bool parsePe(const std::vector<uint8_t>& file, PeImage* image, std::string* error) {
    Reader reader(file, error);
    if (!reader.readHeaders()) return false;
    const IMAGE_NT_HEADERS64& nt = reader.nt();
    image->machine = nt.FileHeader.Machine;
    image->subsystem = nt.OptionalHeader.Subsystem;
    image->subsystemMajor = nt.OptionalHeader.MajorSubsystemVersion;
    image->subsystemMinor = nt.OptionalHeader.MinorSubsystemVersion;
    image->dllCharacteristics = nt.OptionalHeader.DllCharacteristics;
    // The readers append, so without clearing, a reused PeImage would keep entries from an earlier
    // file.
    image->imports.clear();
    image->delayImports.clear();
    image->resources.clear();
    return reader.readImports(&image->imports) && reader.readDelayImports(&image->delayImports) &&
           reader.readResources(&image->resources);
}

bool readFile(const std::wstring& path, std::vector<uint8_t>* bytes, std::string* error) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot open the file, error " + std::to_string(GetLastError());
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size);
    if (!ok) {
        *error = "cannot get the file's size, error " + std::to_string(GetLastError());
    } else if (size.QuadPart >= (1 << 30)) {
        ok = false;
        *error = "file is larger than 1 GiB";
    } else {
        // The size is below 1 GiB here, so it fits a DWORD and a single ReadFile call can take the
        // whole file.
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file counts as read, without a ReadFile call; refusing it is left to parsePe.
        // Getting fewer bytes than the size promised is a failure.
        ok = bytes->empty() ||
             (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) &&
              got == bytes->size());
        if (!ok) *error = "cannot read the file, error " + std::to_string(GetLastError());
    }
    // Reached on success and failure alike. The messages above are built first because closing the
    // handle may change the last error code.
    CloseHandle(file);
    return ok;
}
