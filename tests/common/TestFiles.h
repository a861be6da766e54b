// Small file helpers shared by the test programs.
#pragma once
#include <stdio.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace lumoratest {

// The whole content of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> v;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return v;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (n > 0) {
        v.resize((size_t)n);
        if (fread(v.data(), 1, v.size(), f) != v.size()) v.clear();
    }
    fclose(f);
    return v;
}

}  // namespace lumoratest
