// FString: the library's text, a pointer to a separately held standard string.
#pragma once
#include <stdarg.h>
#include <string>

class FString {
public:
    static const int kFormatBufferSize = 10000;

    FString();
    FString(const FString& other);
    FString(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    ~FString();

    FString& operator=(const char* text);
    FString& operator=(const FString& other);
    FString& Append(const char* text);
    const char* c_str() const;   // "" when nothing is held
    bool IsEmpty() const { return !m_Text || m_Text->empty(); }

    // Formats into a bounded buffer; overlong results are cut, never overrun.
    static FString FormatV(const char* format, va_list args);

private:
    std::string* m_Text;
};
