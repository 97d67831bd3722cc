// Static checks of the built launcher: resources, manifest, icons, PE header
// and imports, read straight from the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "pe_reader.h"
#include "test_paths.h"
#include "xml_outline.h"

namespace {

// 1033 is 0x0409. The exact-list test expects it on every resource, so a resource compiled under
// another language fails there, although find() would still return it.
constexpr uint32_t kEnglishUs = 1033;
// The index is the resource id minus 3, so image 5 is kIconSizes[2], 64 pixels. Both the bitmap
// test and the group test rely on this order.
constexpr int kIconSizes[] = {256, 128, 64, 48, 32, 16};  // group order, images 3..8

// Reads a little-endian value: bytes 02 01 give 0x0102. There is no bounds check here or in the
// two helpers below, so callers must first make sure the bytes exist.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | uint32_t(u16(b, at + 2)) << 16; }
// PNG stores its integers with the high byte first: 00 00 01 00 is 256. The casts keep a high byte
// of 0x80 or more from being shifted into the sign bit of an int.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Parses the launcher once for the whole suite and shares the result through static members. Tests
// only read image_, so they may run in any order and keep pointers into it.
class Executable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        std::vector<uint8_t> bytes;
        // The && keeps parsePe from running on a file that was not read, so the error is that of
        // the first step that failed. It is only recorded here; SetUp reports it.
        ok_ = readFile(launcherPath(), &bytes, &error) && parsePe(bytes, &image_, &error);
        error_ = error;
    }

    // A fatal failure in SetUp skips the test body, so no test looks at an image that was not
    // fully parsed.
    void SetUp() override { ASSERT_TRUE(ok_) << "reading " << VESTRAL_EXE << ": " << error_; }

    // Returns the first match in directory order whatever its language, or nullptr, which callers
    // must check before using the data.
    static const PeResource* find(uint32_t type, uint32_t id) {
        for (const PeResource& r : image_.resources)
            if (r.type == type && r.id == id) return &r;
        return nullptr;
    }

    static bool ok_;
    static std::string error_;
    static PeImage image_;
};

bool Executable::ok_ = false;
std::string Executable::error_;
PeImage Executable::image_;

// Compares complete lists, so a missing, extra or duplicate resource fails as well as one with a
// wrong id or language.
TEST_F(Executable, CarriesExactlyManifestIconGroupAndImages) {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> found, expected;
    for (const PeResource& r : image_.resources) found.emplace_back(r.type, r.id, r.lang);
    expected.emplace_back(24, 1, kEnglishUs);  // RT_MANIFEST
    expected.emplace_back(14, 2, kEnglishUs);  // RT_GROUP_ICON
    for (uint32_t id = 3; id <= 8; ++id) expected.emplace_back(3, id, kEnglishUs);  // RT_ICON
    // The expected list is written manifest first, while the file has its own directory order.
    // Sorting both leaves only the contents to compare.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// Compares an outline of the parsed XML instead of the raw text, so indentation, comments and the
// choice of namespace prefixes do not matter, while each element, attribute and value does.
TEST_F(Executable, ManifestSaysWhatTheLauncherNeeds) {
    const PeResource* manifest = find(24, 1);
    ASSERT_NE(manifest, nullptr);
    std::string text(manifest->data.begin(), manifest->data.end()), outline, error;
    ASSERT_TRUE(xmlOutline(text, &outline, &error)) << error;
    // PROJECT_VERSION must be a string literal, because it is joined to the raw literals on either
    // side. A version of 1.2.3 is expected in the manifest as 1.2.3.0. The u8 prefix keeps the
    // Cyrillic description in UTF-8 whatever character set the compiler uses for plain literals.
    const char* expected = u8R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
{urn:schemas-microsoft-com:asm.v1}assembly manifestVersion="1.0"
  {urn:schemas-microsoft-com:asm.v1}assemblyIdentity name="kelmix.Vestral" processorArchitecture="amd64" type="win32" version=")"
        PROJECT_VERSION u8R"(.0"
  {urn:schemas-microsoft-com:asm.v1}description = "Вестрал"
  {urn:schemas-microsoft-com:asm.v3}trustInfo
    {urn:schemas-microsoft-com:asm.v3}security
      {urn:schemas-microsoft-com:asm.v3}requestedPrivileges
        {urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel level="asInvoker" uiAccess="false"
  {urn:schemas-microsoft-com:asm.v3}application
    {urn:schemas-microsoft-com:asm.v3}windowsSettings
      {http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware = "true/pm"
      {http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness = "PerMonitorV2"
  {urn:schemas-microsoft-com:compatibility.v1}compatibility
    {urn:schemas-microsoft-com:compatibility.v1}application
      {urn:schemas-microsoft-com:compatibility.v1}supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
)";
    EXPECT_EQ(outline, expected);
    // The loader reads the manifest as UTF-8 only when it says so or has no
    // byte-order mark of another encoding; keep it plain UTF-8 without one.
    EXPECT_NE(text.compare(0, 3, "\xEF\xBB\xBF"), 0) << "manifest starts with a byte-order mark";
    // With no output buffer the call only returns the length needed. MB_ERR_INVALID_CHARS makes it
    // return 0 at a malformed sequence instead of substituting a character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0,
              true)
        << "manifest is not valid UTF-8";
}

TEST_F(Executable, LargestIconImageIsRgbaPng) {
    const PeResource* icon = find(3, 3);
    ASSERT_NE(icon, nullptr);
    const std::vector<uint8_t>& d = icon->data;
    // 33 bytes are the 8-byte signature plus the IHDR chunk: 4 for the length, 4 for the type, 13
    // of data and 4 of checksum. This keeps all the fixed offsets below, up to d[25], inside the
    // data.
    ASSERT_GE(d.size(), 33u);
    EXPECT_EQ(std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8), 0) << "no PNG signature";
    EXPECT_EQ(be32(d, 8), 13u) << "IHDR length";
    EXPECT_EQ(std::memcmp(d.data() + 12, "IHDR", 4), 0);
    EXPECT_EQ(be32(d, 16), 256u) << "width";
    EXPECT_EQ(be32(d, 20), 256u) << "height";
    EXPECT_EQ(d[24], 8) << "bit depth";
    // Colour type 6 is truecolour with alpha; Wine swaps red and blue of
    // palette PNG icons.
    EXPECT_EQ(d[25], 6) << "colour type";
}

// Inside the executable an icon bitmap has no file header: it is a BITMAPINFOHEADER, then the
// 32-bit pixels, then a one-bit AND mask.
TEST_F(Executable, SmallerIconImagesAre32BitBitmaps) {
    for (uint32_t id = 4; id <= 8; ++id) {
        SCOPED_TRACE("icon image " + std::to_string(id));
        const PeResource* icon = find(3, id);
        ASSERT_NE(icon, nullptr);
        const std::vector<uint8_t>& d = icon->data;
        ASSERT_GE(d.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER h;
        // Copied out because the bytes of a vector need not be aligned for the structure.
        std::memcpy(&h, d.data(), sizeof(h));
        LONG w = kIconSizes[id - 3];
        EXPECT_EQ(h.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(h.biWidth, w);
        EXPECT_EQ(h.biHeight, 2 * w) << "height must count the AND mask too";
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 32);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        // Mask rows hold one bit per pixel and are padded to 4 bytes. For 48 pixels, 79 / 32 is 2,
        // so a row takes 8 bytes; for 16 pixels it takes 4.
        size_t maskStride = (w + 31) / 32 * 4;
        // The size must match exactly, with nothing after the mask. For 48 pixels that is 40 +
        // 9216 + 384 = 9640 bytes.
        EXPECT_EQ(d.size(), sizeof(h) + size_t(w) * w * 4 + maskStride * w);
    }
}

TEST_F(Executable, IconGroupListsImagesLargestFirst) {
    const PeResource* group = find(14, 2);
    ASSERT_NE(group, nullptr);
    const std::vector<uint8_t>& g = group->data;
    // The entry ends in a two-byte resource id at offset 12, where an .ico file has a four-byte
    // file offset, hence 14 bytes and not 16.
    const size_t entrySize = 14;  // GRPICONDIRENTRY, packed
    ASSERT_GE(g.size(), 6u);
    EXPECT_EQ(u16(g, 0), 0) << "reserved";
    EXPECT_EQ(u16(g, 2), 1) << "type (1 = icon)";
    ASSERT_EQ(u16(g, 4), 6) << "image count";
    // 90 bytes in total. Being fatal, this check and the count above keep the reads in the loop in
    // range; the last one ends at byte 89.
    ASSERT_EQ(g.size(), 6 + 6 * entrySize);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        size_t e = 6 + i * entrySize;
        uint32_t id = u16(g, e + 12);
        EXPECT_EQ(id, uint32_t(3 + i));
        EXPECT_EQ(g[e], kIconSizes[i] % 256) << "width (256 is stored as 0)";
        EXPECT_EQ(g[e + 1], kIconSizes[i] % 256) << "height (256 is stored as 0)";
        EXPECT_EQ(g[e + 2], 0) << "colour count";
        EXPECT_EQ(g[e + 3], 0) << "reserved";
        EXPECT_EQ(u16(g, e + 4), 1) << "planes";
        EXPECT_EQ(u16(g, e + 6), 32) << "bit count";
        // Looks up the id stored in the entry, not the expected one, so a wrong order is reported
        // above and the size is still compared with the image the entry really names.
        const PeResource* image = find(3, id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(u32(g, e + 8), image->data.size()) << "size does not match image " << id;
    }
}

TEST_F(Executable, HeaderDescribesA64BitGuiProgramForWindows7AndLater) {
    EXPECT_EQ(image_.machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(image_.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // 6.1 is the version number of Windows 7. A higher value here would make Windows 7 refuse to
    // start the program.
    EXPECT_EQ(image_.subsystemMajor, 6);
    EXPECT_EQ(image_.subsystemMinor, 1);
    const struct {
        uint16_t flag;
        const char* name;
    } flags[] = {
        {IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, "HIGH_ENTROPY_VA"},
        {IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "DYNAMIC_BASE"},
        {IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "NX_COMPAT"},
        {IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, "TERMINAL_SERVER_AWARE"},
    };
    // Each bit is tested alone so that a failure names the missing flag. Other bits may be set
    // without failing the test.
    for (const auto& f : flags) EXPECT_TRUE(image_.dllCharacteristics & f.flag) << f.name << " is not set";
}

// DLLs the exe may import. Each is on the system's KnownDLLs list (or is
// ntdll, which every process has mapped already), so Windows maps it from
// System32 however the exe is started and whatever lies in its folder or the
// current directory. comctl32, version, dwmapi, uxtheme and the like are
// absent on purpose: they are searched for, app folder first, and a copy
// planted there would run. Runtime DLLs of the compiler (libstdc++,
// libgcc_s, libwinpthread) are neither present on a user's machine nor safe.
const char* const kAllowedImports[] = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "gdi32.dll",   "gdiplus.dll",
    "imagehlp.dll", "imm32.dll",   "kernel32.dll", "msctf.dll",   "msvcrt.dll",  "normaliz.dll",
    "nsi.dll",      "ntdll.dll",   "ole32.dll",    "oleaut32.dll", "psapi.dll",  "rpcrt4.dll",
    "sechost.dll",  "setupapi.dll", "shcore.dll",  "shell32.dll", "shlwapi.dll", "user32.dll",
    "wldap32.dll",  "ws2_32.dll",
};

// Import tables spell names in any case, such as KERNEL32.dll, so the name is lowered before an
// exact comparison. Entries in kAllowedImports must therefore be lower case, or they would never
// match.
bool allowedImport(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const char* allowed : kAllowedImports)
        if (lower == allowed) return true;
    return false;
}

TEST_F(Executable, ImportsOnlyDllsWindowsMapsFromSystem32) {
    // Without this check an empty import list would pass both loops below.
    EXPECT_TRUE(std::any_of(image_.imports.begin(), image_.imports.end(),
                            [](const std::string& n) { return _stricmp(n.c_str(), "kernel32.dll") == 0; }))
        << "kernel32.dll is missing from the imports: the import table was not read";
    for (const std::string& name : image_.imports) EXPECT_TRUE(allowedImport(name)) << "imports " << name;
    // Delay-loaded DLLs are looked up by name too, only later, at the first call into them, so the
    // same list applies. This list may be empty.
    for (const std::string& name : image_.delayImports)
        EXPECT_TRUE(allowedImport(name)) << "delay-loads " << name;
}

TEST(PeReader, RefusesDamagedImagesWithAReason) {
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(readFile(launcherPath(), &good, &error)) << error;
    // 0x3C is the place in the DOS header that holds the offset of the NT headers.
    uint32_t ntOffset = u32(good, 0x3C);
    // The offsets count from the NT headers: the section count is at 6, the optional header's size
    // at 20 and the optional header at 24. Its data directories start 112 bytes in, 8 bytes each,
    // with imports at index 1 and resources at index 2. The cut after the section table leaves all
    // headers readable, so the refusal has to come from the check on section data.
    const struct {
        const char* damage;
        void (*apply)(std::vector<uint8_t>&, uint32_t);
    } cases[] = {
        {"empty file", [](std::vector<uint8_t>& b, uint32_t) { b.clear(); }},
        {"cut after the DOS header", [](std::vector<uint8_t>& b, uint32_t) { b.resize(0x40); }},
        {"cut after the section table",
         [](std::vector<uint8_t>& b, uint32_t nt) { b.resize(nt + 24 + u16(b, nt + 20) + 40 * u16(b, nt + 6)); }},
        {"no MZ", [](std::vector<uint8_t>& b, uint32_t) { b[0] = 'X'; }},
        {"NT headers past the end", [](std::vector<uint8_t>& b, uint32_t) { std::memset(&b[0x3C], 0x7F, 4); }},
        {"no PE signature", [](std::vector<uint8_t>& b, uint32_t nt) { b[nt] = 'X'; }},
        {"32-bit optional header", [](std::vector<uint8_t>& b, uint32_t nt) { b[nt + 24] = 0x0B; b[nt + 25] = 0x01; }},
        {"section count too large",
         [](std::vector<uint8_t>& b, uint32_t nt) { b[nt + 6] = 0xFF; b[nt + 7] = 0xFF; }},
        {"resource directory at an unmapped address",
         [](std::vector<uint8_t>& b, uint32_t nt) { std::memset(&b[nt + 24 + 112 + 2 * 8], 0x7F, 4); }},
        {"import directory at an unmapped address",
         [](std::vector<uint8_t>& b, uint32_t nt) { std::memset(&b[nt + 24 + 112 + 1 * 8], 0x7F, 4); }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one kind of damage is tested at a time.
        std::vector<uint8_t> bytes = good;
        c.apply(bytes, ntOffset);
        PeImage image;
        // Cleared so that a message left by the previous case cannot pass for this one's reason.
        error.clear();
        EXPECT_FALSE(parsePe(bytes, &image, &error)) << c.damage;
        EXPECT_FALSE(error.empty()) << c.damage;
    }
}

// Entity references, DOCTYPE and CDATA are well-formed XML, yet they must be refused too: an
// outline that silently dropped them could match a manifest that says something else.
TEST(XmlOutline, RefusesWhatItCannotReadFaithfully) {
    const char* cases[] = {
        "",
        "<?xml version=\"1.0\"",
        "<a>",
        "<a></b>",
        "<a x=1/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a>&amp;</a>",
        "<p:a/>",
        "<a/><b/>",
        "<!DOCTYPE a><a/>",
        "<a><![CDATA[x]]></a>",
        "<a><!-- x </a>",
    };
    for (const char* doc : cases) {
        std::string outline, error;
        EXPECT_FALSE(xmlOutline(doc, &outline, &error)) << doc;
        EXPECT_FALSE(error.empty()) << doc;
    }
    std::string outline, error;
    ASSERT_TRUE(xmlOutline("<a xmlns='u' xmlns:p='v' p:y='2' x='1'><!-- c --><p:b>t <c/></p:b></a>", &outline,
                           &error))
        << error;
    // The default namespace applies to the elements a and c but not to the attribute x, which
    // stays bare. The comment disappears, "t " loses its trailing space, and each level is
    // indented by two more spaces.
    EXPECT_EQ(outline, "{u}a x=\"1\" {v}y=\"2\"\n  {v}b = \"t\"\n    {u}c\n");
}

}  // namespace
