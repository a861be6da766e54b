// Small helpers for the MSXML DOM and COM, shared by the readers and writers
// of the program's XML files ("Setting.xml", "VntCache.xml"): owning
// pointers, strings and variants, a per-thread COM scope, the document's
// creation and ANSI/wide conversions.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <msxml2.h>

#include <string>

namespace xmldom {

inline const IID kIidDomDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline const IID kIidDomElement  = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// The version-independent DOM document, then the versioned ones as fall-backs.
inline const CLSID kDomDocumentClasses[] = {
    {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}},   // DOMDocument
    {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}},   // DOMDocument30
    {0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}}};  // DOMDocument60

template <class T>
class Com {
public:
    Com() = default;
    ~Com() { Reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    void Reset() {
        if (m_P) m_P->Release();
        m_P = nullptr;
    }
    T** Out() {
        Reset();
        return &m_P;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* operator->() const { return m_P; }
    T* Get() const { return m_P; }
    explicit operator bool() const { return m_P != nullptr; }
    void Swap(Com& other) {
        T* p = m_P;
        m_P = other.m_P;
        other.m_P = p;
    }

private:
    T* m_P = nullptr;
};

class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : m_B(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(m_B); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return m_B; }
    BSTR* Out() {
        SysFreeString(m_B);
        m_B = nullptr;
        return &m_B;
    }

private:
    BSTR m_B = nullptr;
};

class Variant {
public:
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT v;
};

// COM for the current thread for the life of the object, when the caller has
// not initialised it (the GUI thread normally has, through OleInitialize).
class ComScope {
public:
    ComScope() : m_Hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_Hr)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_Hr;
};

// A new DOM document of the first class the system has.
inline bool CreateDocument(Com<IXMLDOMDocument>& doc) {
    for (const CLSID& cls : kDomDocumentClasses)
        if (SUCCEEDED(CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER, kIidDomDocument, doc.OutVoid())) && doc)
            return true;
    return false;
}

// ANSI code page text to wide text and back; "" for null or failed conversions.
inline std::wstring Widen(const char* text) {
    if (!text || !*text) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &w[0], n);
    w.resize((size_t)n - 1);
    return w;
}

inline std::string Narrow(const wchar_t* text) {
    if (!text || !*text) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &s[0], n, nullptr, nullptr);
    s.resize((size_t)n - 1);
    return s;
}

}  // namespace xmldom
