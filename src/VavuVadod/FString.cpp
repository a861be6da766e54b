/*
 * Keeps text in a heap string that is absent until something is assigned. Formatting goes through
 * FormatV, whose result is copied in.
 */
#include "FString.h"
#include <stdio.h>
#include <vector>

FString::FString() : m_Text(nullptr) {}

FString::FString(const FString& other)
    : m_Text(other.m_Text ? new std::string(*other.m_Text) : nullptr) {}

FString::FString(const char* format, ...) : m_Text(nullptr) {
    va_list args;
    va_start(args, format);
    *this = FormatV(format, args);
    va_end(args);
}

FString::~FString() { delete m_Text; }

FString FString::FormatV(const char* format, va_list args) {
    FString result;
    if (!format)
        return result;
    // At most 9999 characters survive, plus the terminator.
    std::vector<char> buffer(kFormatBufferSize);
    int n = vsnprintf(buffer.data(), buffer.size(), format, args);
    buffer.back() = 0;
    if (n < 0)
        buffer[0] = 0;
    result = buffer.data();
    return result;
}

FString& FString::operator=(const char* text) {
    // The new string is made before the old one goes, so text may point into this object's own
    // characters.
    std::string* next = new std::string(text ? text : "");
    delete m_Text;
    m_Text = next;
    return *this;
}

FString& FString::operator=(const FString& other) {
    // Assigning from an object that holds nothing leaves an empty string here, not a null pointer.
    if (this != &other)
        *this = other.c_str();
    return *this;
}

FString& FString::Append(const char* text) {
    if (!m_Text)
        m_Text = new std::string();
    if (text)
        m_Text->append(text);
    return *this;
}

const char* FString::c_str() const { return m_Text ? m_Text->c_str() : ""; }
