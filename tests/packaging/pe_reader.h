// A small reader for the parts of a 64-bit PE image the packaging tests check:
// headers, imported DLL names and the resource tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeResource {
    // Type, name and language as stored in the directory; a named (string)
    // entry keeps the high bit, so it never equals a numeric id.
    uint32_t type;
    uint32_t id;
    uint32_t lang;
    std::vector<uint8_t> data;
};

struct PeImage {
    uint16_t machine;
    uint16_t subsystem;
    uint16_t subsystemMajor;
    uint16_t subsystemMinor;
    uint16_t dllCharacteristics;
    std::vector<std::string> imports;       // in directory order
    std::vector<std::string> delayImports;  // in directory order
    std::vector<PeResource> resources;      // in directory order
};

// Parses a PE32+ image held in memory. On failure returns false and says why
// in *error.
bool parsePe(const std::vector<uint8_t>& file, PeImage* image, std::string* error);

// Reads a whole file. On failure returns false and says why in *error.
bool readFile(const std::wstring& path, std::vector<uint8_t>* bytes, std::string* error);
