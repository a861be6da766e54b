/*
 * Keeps the named adjustment presets and the current block in memory and reads and writes them as
 * an XML file. CSettingXmlFile handles one file: Load parses into local lists and hands them over
 * only on success, Save builds the document, writes it beside the target and then moves it into
 * place. CCustomSettingStore holds the list under a recursive lock and merges further files into
 * it, renaming clashing names. When a default load drops entries over the limit, the store
 * remembers this, and the next save to that file first keeps a backup.
 */
#include "CustomSettings.h"

#include "ModelStrings.h"
#include "XmlDom.h"

#include <windows.h>
#include <ole2.h>
#include <msxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <system_error>

namespace {

using namespace xmldom;

// Written to the root's Version attribute and demanded by Load, which refuses a file with another
// number.
const int kFileVersion = 3;

// Cuts an 8-bit text to at most `limit` bytes without splitting a
// double-byte character.
size_t CutLength(const char* text, size_t limit) {
    // A lead byte and its trail byte are taken as one step: with two double-byte characters and a
    // limit of 3, i stops at 2. A lead byte right before the terminator counts as one byte, so the
    // scan does not run past the end.
    size_t i = 0;
    while (text[i] && i < limit) {
        size_t step = IsDBCSLeadByte((BYTE)text[i]) && text[i + 1] ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

// out must hold CUSTOM_SETTING_NAME_CHARS + 1 bytes; a null name gives an empty one.
void CopyName(char* out, const char* name) {
    if (!name) name = "";
    size_t n = CutLength(name, CUSTOM_SETTING_NAME_CHARS);
    memcpy(out, name, n);
    out[n] = 0;
}

// A UTF-16 name in the 8-bit code page, cut to the name limit.
void NarrowName(const wchar_t* text, char* out) {
    out[0] = 0;
    if (!text || !*text) return;
    int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return;
    // need counts the terminator, because the length was passed as -1; CopyName stops at it.
    std::string s((size_t)need, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &s[0], need, nullptr, nullptr);
    CopyName(out, s.c_str());
}

// ---- numbers in a locale-free text form ----

std::wstring DoubleText(double v) {
    // An infinity or NaN is written as 0, since ParseDouble would refuse it on reading.
    if (!std::isfinite(v)) v = 0.0;
    char buf[64];
    // to_chars ignores the locale and gives the shortest text that reads back as the same double,
    // so 0.1 is written as 0.1.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::wstring w;
    for (const char* p = buf; p < r.ptr; ++p) w.push_back((wchar_t)*p);
    return w;
}

// The longest int, -2147483648, takes 11 characters and a terminator, which the 16 places hold.
std::wstring IntText(int v) {
    wchar_t buf[16];
    swprintf(buf, 16, L"%d", v);
    return buf;
}

// Parses a number written in any locale's text form: a decimal point, or a
// decimal comma (files written by older versions under such locales).
bool ParseDouble(const wchar_t* text, double* out) {
    if (!text) return false;
    std::string s;
    for (const wchar_t* p = text; *p; ++p) {
        // Refusing characters above 127 keeps the narrowing cast exact.
        if (*p > 127) return false;
        s.push_back((char)*p);
    }
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    s = s.substr(b, e - b + 1);
    // from_chars takes no leading plus sign.
    if (s[0] == '+') s.erase(0, 1);
    // A comma becomes a point only when it is the sole separator: "0,5" reads as 0.5, while
    // "1,234.5" and "1,2,3" keep their commas and fail below.
    if (s.find('.') == std::string::npos) {
        size_t comma = s.find(',');
        if (comma != std::string::npos && s.find(',', comma + 1) == std::string::npos) s[comma] = '.';
    }
    if (s.empty()) return false;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "1.5x" is refused and not read as 1.5. On failure *out
    // keeps its old value.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The range is tested on the double, because casting a value outside int is undefined. A fraction
// is cut off toward zero: "2.9" gives 2.
bool ParseInt(const wchar_t* text, int* out) {
    double v;
    if (!ParseDouble(text, &v) || v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

// ---- reading ----

bool GetAttributeText(IXMLDOMElement* element, const wchar_t* name, std::wstring* out) {
    Bstr attr(name);
    VARIANT v;
    VariantInit(&v);
    // For a missing attribute getAttribute does not answer S_OK, so the result is false; an
    // attribute that is there but empty gives true with an empty text.
    bool ok = element->getAttribute(attr.Get(), &v) == S_OK && v.vt == VT_BSTR;
    if (ok) *out = v.bstrVal ? v.bstrVal : L"";
    VariantClear(&v);
    return ok;
}

// Leaves *value as it was when the element is null or the attribute is missing or unreadable;
// ReadSetting relies on this to keep its neutral defaults.
void ReadDouble(IXMLDOMElement* element, const wchar_t* name, double* value) {
    std::wstring text;
    double v;
    if (element && GetAttributeText(element, name, &text) && ParseDouble(text.c_str(), &v)) *value = v;
}

void ReadInt(IXMLDOMElement* element, const wchar_t* name, int32_t* value) {
    std::wstring text;
    int v;
    if (element && GetAttributeText(element, name, &text) && ParseInt(text.c_str(), &v)) *value = v;
}

bool NodeName(IXMLDOMNode* node, std::wstring* out) {
    Bstr name;
    if (node->get_nodeName(name.Out()) != S_OK || !name.Get()) return false;
    *out = name.Get();
    return true;
}

bool IsElement(IXMLDOMNode* node) {
    DOMNodeType type;
    return node->get_nodeType(&type) == S_OK && type == NODE_ELEMENT;
}

// The element children of a node in document order.
class ElementChildren {
public:
    // A null parent or a failed call leaves nothing to walk, so Next ends at once and FindChild
    // may be given null.
    explicit ElementChildren(IXMLDOMNode* parent) {
        if (parent && parent->get_childNodes(m_List.Out()) == S_OK && m_List) m_List->get_length(&m_Count);
    }
    // Next element child, or false at the end.
    bool Next(Com<IXMLDOMElement>& element, std::wstring* name) {
        while (m_List && m_Index < m_Count) {
            Com<IXMLDOMNode> node;
            // The index moves on even when an item is skipped; otherwise a node that cannot be
            // fetched would be asked for again without end.
            if (m_List->get_item(m_Index++, node.Out()) != S_OK || !node) continue;
            // Comments and text between the elements are passed over.
            if (!IsElement(node.Get())) continue;
            if (FAILED(node->QueryInterface(kIidDomElement, element.OutVoid())) || !element) continue;
            if (name && !NodeName(node.Get(), name)) name->clear();
            return true;
        }
        return false;
    }

private:
    Com<IXMLDOMNodeList> m_List;
    long m_Count = 0;
    long m_Index = 0;
};

// The first child with exactly this name wins, and case counts. out is reset on a miss, because
// the walk may have left the last child it looked at in there.
bool FindChild(IXMLDOMNode* parent, const wchar_t* name, Com<IXMLDOMElement>& out) {
    ElementChildren children(parent);
    std::wstring n;
    while (children.Next(out, &n))
        if (n == name) return true;
    out.Reset();
    return false;
}

// Tone, Color and Quality of a "Setting" (or the current block's element)
// into a neutral block: missing tone values stay 0, missing gains 1.0, a
// missing colour space 2.
AdjustSettings ReadSetting(IXMLDOMElement* element) {
    // Works on a null element too and then returns the neutral block. Mode, ChangeMask, Rotation
    // and WhiteBalance are not read and stay neutral; the other values are taken as written,
    // without a range check.
    AdjustSettings b = MakeNeutralAdjustSettings();
    Com<IXMLDOMElement> tone, color, quality;
    FindChild(element, L"Tone", tone);
    FindChild(element, L"Color", color);
    FindChild(element, L"Quality", quality);
    ReadDouble(tone.Get(), L"Blackness", &b.Blackness);
    ReadDouble(tone.Get(), L"Contrast", &b.Contrast);
    ReadDouble(tone.Get(), L"Exposure", &b.Exposure);
    ReadDouble(tone.Get(), L"Highlight", &b.Highlight);
    ReadDouble(tone.Get(), L"Saturation", &b.Saturation);
    ReadDouble(tone.Get(), L"Sharpness", &b.Sharpness);
    ReadDouble(tone.Get(), L"FillLight", &b.FillLight);
    ReadInt(tone.Get(), L"ColorSpace", &b.ColorSpace);
    ReadDouble(color.Get(), L"ColorAdjustR", &b.ColorAdjustR);
    ReadDouble(color.Get(), L"ColorAdjustG", &b.ColorAdjustG);
    ReadDouble(color.Get(), L"ColorAdjustB", &b.ColorAdjustB);
    ReadInt(quality.Get(), L"HighPrecision", &b.HighPrecision);
    return b;
}

// The bytes of a UTF-16 name in the 8-bit code page, before any cut.
size_t NarrowLength(const wchar_t* text) {
    if (!text || !*text) return 0;
    int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, which is taken off so that the result compares directly
    // with CUSTOM_SETTING_NAME_CHARS.
    return need > 0 ? (size_t)need - 1 : 0;
}

// Every value attribute of a "Setting" that is there parses as a finite number.
bool NumbersValid(IXMLDOMElement* element) {
    static const struct { const wchar_t* Child; const wchar_t* Names[8]; } parts[] = {
        {L"Tone", {L"Blackness", L"Contrast", L"Exposure", L"Highlight", L"Saturation", L"Sharpness", L"FillLight",
                   L"ColorSpace"}},
        {L"Color", {L"ColorAdjustR", L"ColorAdjustG", L"ColorAdjustB"}},
        {L"Quality", {L"HighPrecision"}},
    };
    for (const auto& part : parts) {
        Com<IXMLDOMElement> child;
        if (!FindChild(element, part.Child, child)) continue;
        for (const wchar_t* name : part.Names) {
            // Shorter name lists are filled up with null pointers; Tone uses all eight places and
            // ends with the array.
            if (!name) break;
            std::wstring text;
            double v;
            if (GetAttributeText(child.Get(), name, &text) && !ParseDouble(text.c_str(), &v)) return false;
        }
    }
    return true;
}

// ---- writing ----

class XmlWriter {
public:
    explicit XmlWriter(IXMLDOMDocument* doc) : m_Doc(doc) {}

    // The document is built with white space preserved, so line breaks and tabs must be put in as
    // text nodes if the file is to be readable.
    bool Indent(IXMLDOMNode* parent, int tabs) {
        std::wstring text = L"\r\n";
        text.append((size_t)tabs, L'\t');
        Bstr b(text.c_str());
        Com<IXMLDOMText> node;
        if (m_Doc->createTextNode(b.Get(), node.Out()) != S_OK || !node) return false;
        return Append(parent, node.Get());
    }

    // A new element appended to parent after an indentation of `depth` tabs.
    bool Element(IXMLDOMNode* parent, int depth, const wchar_t* name, Com<IXMLDOMElement>& out) {
        Bstr b(name);
        if (m_Doc->createElement(b.Get(), out.Out()) != S_OK || !out) return false;
        return Indent(parent, depth) && Append(parent, out.Get());
    }

    bool Attribute(IXMLDOMElement* element, const wchar_t* name, const std::wstring& value) {
        Bstr n(name);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        // The variant owns this string from here on, and VariantClear frees it whether or not
        // setAttribute succeeds.
        v.bstrVal = SysAllocString(value.c_str());
        if (!v.bstrVal) return false;
        HRESULT hr = element->setAttribute(n.Get(), v);
        VariantClear(&v);
        return hr == S_OK;
    }

    // Tone, Color and Quality of a block inside element, at depth tabs.
    bool Setting(IXMLDOMElement* element, int depth, const AdjustSettings& b) {
        Com<IXMLDOMElement> tone, color, quality;
        // The chain stops at the first failing call; Save then gives up the half-built document
        // before it has touched a file.
        bool ok = Element(element, depth, L"Tone", tone) &&
                  Attribute(tone.Get(), L"Blackness", DoubleText(b.Blackness)) &&
                  Attribute(tone.Get(), L"Contrast", DoubleText(b.Contrast)) &&
                  Attribute(tone.Get(), L"Exposure", DoubleText(b.Exposure)) &&
                  Attribute(tone.Get(), L"Highlight", DoubleText(b.Highlight)) &&
                  Attribute(tone.Get(), L"Saturation", DoubleText(b.Saturation)) &&
                  Attribute(tone.Get(), L"Sharpness", DoubleText(b.Sharpness)) &&
                  Attribute(tone.Get(), L"FillLight", DoubleText(b.FillLight)) &&
                  Attribute(tone.Get(), L"ColorSpace", IntText(b.ColorSpace)) &&
                  Element(element, depth, L"Color", color) &&
                  Attribute(color.Get(), L"ColorAdjustR", DoubleText(b.ColorAdjustR)) &&
                  Attribute(color.Get(), L"ColorAdjustG", DoubleText(b.ColorAdjustG)) &&
                  Attribute(color.Get(), L"ColorAdjustB", DoubleText(b.ColorAdjustB)) &&
                  Element(element, depth, L"Quality", quality) &&
                  Attribute(quality.Get(), L"HighPrecision", IntText(b.HighPrecision));
        // One tab less, so that the closing tag of element lines up with its opening tag.
        return ok && Indent(element, depth - 1);
    }

    bool Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
        Com<IXMLDOMNode> added;
        return parent->appendChild(child, added.Out()) == S_OK;
    }

private:
    // Borrowed: the caller's document must outlive the writer.
    IXMLDOMDocument* m_Doc;
};

// Builds the tree that Load expects: a root with Version, in it Custom with Settings and one
// Setting for each entry, then Normal with the current block. Load finds the current block by its
// place right behind Custom, so no other element may be put between the two.
bool BuildDocument(IXMLDOMDocument* doc, const std::vector<CustomSetting>& list, const AdjustSettings* current) {
    XmlWriter w(doc);
    Com<IXMLDOMProcessingInstruction> pi;
    Bstr target(L"xml"), data(L"version='1.0'");
    if (doc->createProcessingInstruction(target.Get(), data.Get(), pi.Out()) != S_OK || !pi) return false;
    if (!w.Append(doc, pi.Get())) return false;

    Com<IXMLDOMElement> root, custom, settings;
    Bstr rootName(L"Vanto");
    if (doc->createElement(rootName.Get(), root.Out()) != S_OK || !root) return false;
    if (!w.Attribute(root.Get(), L"Version", IntText(kFileVersion)) || !w.Append(doc, root.Get())) return false;

    if (!w.Element(root.Get(), 1, L"Custom", custom) || !w.Element(custom.Get(), 2, L"Settings", settings))
        return false;
    for (const CustomSetting& entry : list) {
        Com<IXMLDOMElement> setting;
        if (!w.Element(settings.Get(), 3, L"Setting", setting)) return false;
        if (!w.Attribute(setting.Get(), L"Name", Widen(entry.Name))) return false;
        if (!w.Setting(setting.Get(), 4, entry.Settings)) return false;
    }
    // An empty list leaves Settings without children, so there is no closing tag to bring onto its
    // own line.
    if (!list.empty() && !w.Indent(settings.Get(), 2)) return false;
    if (!w.Indent(custom.Get(), 1)) return false;

    // Without a current block the element is left out, and Load then reports hasCurrent as false.
    if (current) {
        Com<IXMLDOMElement> normal;
        if (!w.Element(root.Get(), 1, L"Normal", normal) || !w.Setting(normal.Get(), 2, *current)) return false;
    }
    return w.Indent(root.Get(), 0);
}

bool FullPath(const char* path, char* out, size_t size, char** namePart) {
    DWORD n = GetFullPathNameA(path, (DWORD)size, out, namePart);
    // On success GetFullPathNameA returns the length without the terminator, for a short buffer
    // the size it needs, so n < size tells the two apart. 0 is a failure.
    return n > 0 && n < size;
}

std::string ProgramFolderFile(const char* name) {
    char path[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means that the path was cut off. Here and in the later fallbacks the
    // bare name is returned, which Windows resolves against the current folder.
    if (n == 0 || n >= MAX_PATH) return name;
    char* slash = strrchr(path, '\\');
    if (!slash) return name;
    slash[1] = 0;
    std::string s = path;
    s += name;
    return s.size() < MAX_PATH ? s : std::string(name);
}

// Writes the bytes as a new file through checked writes and flushes them to
// the disk, so a full disk or a failing device is seen here and not after the
// file has replaced a good one. The file is removed on any failure.
bool WriteWholeFile(const char* path, const void* data, size_t size) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && size > 0) {
        DWORD chunk = size > 65536 ? 65536 : (DWORD)size, written = 0;
        // A short write counts as a failure. 150000 bytes go out as 65536, 65536 and 18928.
        ok = WriteFile(h, p, chunk, &written, nullptr) && written == chunk;
        p += written;
        size -= written;
    }
    ok = ok && FlushFileBuffers(h);
    // CloseHandle stands first in the condition so that the handle is closed even after a failed
    // write.
    ok = CloseHandle(h) && ok;
    if (!ok) DeleteFileA(path);
    return ok;
}

bool ReadWholeFile(const char* path, std::string* out) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // Files of 64 MiB or more are refused before memory is taken for them.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < (64 << 20);
    if (ok) {
        out->assign((size_t)size.QuadPart, '\0');
        size_t done = 0;
        while (ok && done < out->size()) {
            DWORD n = 0, want = (DWORD)std::min<size_t>(out->size() - done, 65536);
            // Reading 0 bytes before the expected end is a failure; without this test a file that
            // shrank meanwhile would keep the loop running.
            ok = ReadFile(h, &(*out)[done], want, &n, nullptr) && n > 0;
            done += n;
        }
    }
    CloseHandle(h);
    return ok;
}

// The document's text as UTF-8, the form the DOM itself saves when the
// declaration names no encoding.
bool DocumentUtf8(IXMLDOMDocument* doc, std::string* out) {
    Bstr xml;
    if (doc->get_xml(xml.Out()) != S_OK || !xml.Get()) return false;
    // With the length passed explicitly no terminator is converted, so none gets into the file.
    int chars = (int)SysStringLen(xml.Get());
    if (chars == 0) return false;
    int n = WideCharToMultiByte(CP_UTF8, 0, xml.Get(), chars, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    out->assign((size_t)n, '\0');
    return WideCharToMultiByte(CP_UTF8, 0, xml.Get(), chars, &(*out)[0], n, nullptr, nullptr) == n;
}

// Where the complete file is kept before a save that would lose entries of
// it: "<file>.bak". An existing backup with other content comes from an
// earlier over-full file whose extra entries the user may not have taken
// back yet, so it is never overwritten: the next free "<file>.bak<n>" is
// taken instead. A backup that already holds exactly this content serves as
// it is. Answers false when no name is free or the copy cannot be written.
bool KeepBackup(const char* target, const std::string& content, std::string* backupPath) {
    // Tries .bak, then .bak1 up to .bak99. Since an identical backup is reused, a save repeated
    // after a failed move does not use up another name.
    for (int n = 0; n < 100; ++n) {
        std::string name = std::string(target) + ".bak";
        if (n) name += std::to_string(n);
        if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
            std::string old;
            if (ReadWholeFile(name.c_str(), &old) && old == content) {
                *backupPath = name;
                return true;
            }
            continue;
        }
        // Written under a temporary name first, so that no half backup ever
        // carries the name.
        char folder[MAX_PATH], temp[MAX_PATH];
        char* namePart = nullptr;
        DWORD len = GetFullPathNameA(target, MAX_PATH, folder, &namePart);
        if (len == 0 || len >= MAX_PATH || !namePart) return false;
        *namePart = 0;
        if (!GetTempFileNameA(folder, "Bak", 0, temp)) return false;
        if (!WriteWholeFile(temp, content.data(), content.size())) return false;
        // Without MOVEFILE_REPLACE_EXISTING the move fails if the name was taken since the check
        // above, and the other file stays whole.
        if (!MoveFileExA(temp, name.c_str(), MOVEFILE_WRITE_THROUGH)) {
            DeleteFileA(temp);
            return false;
        }
        *backupPath = name;
        return true;
    }
    return false;
}

// Whether two paths name the same file (by their full forms, case-blind).
bool SamePath(const char* a, const char* b) {
    char fa[MAX_PATH], fb[MAX_PATH];
    // A path that cannot be resolved matches nothing, not even itself.
    if (!FullPath(a, fa, sizeof fa, nullptr) || !FullPath(b, fb, sizeof fb, nullptr)) return false;
    return lstrcmpiA(fa, fb) == 0;
}

// Shows the wait cursor for one scope and puts the previous one back on every way out.
class WaitCursor {
public:
    WaitCursor() : m_Old(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_Old); }

private:
    HCURSOR m_Old;
};

}  // namespace

// ---------------------------------------------------------------------------

CustomSetting MakeCustomSetting(const char* name, const AdjustSettings& settings) {
    CustomSetting s;
    CopyName(s.Name, name);
    s.Settings = settings;
    return s;
}

// Puts tone values within -2 to 2 and gains within 0.01 to 100. A tone of 3.5 becomes 2 and a gain
// of 0.001 becomes 0.01, yet a gain of 0 or below becomes the neutral 1. A colour space or white
// balance outside its index range falls back to its default; Mode, ChangeMask and HighPrecision
// are left alone.
void SanitizeAdjustValues(AdjustSettings* block) {
    if (!block) return;
    double* tone[] = {&block->Exposure, &block->Blackness, &block->Contrast, &block->Highlight,
                      &block->Saturation, &block->Sharpness, &block->FillLight};
    for (double* v : tone) {
        // Tested first, because a NaN fails both comparisons below and would pass through
        // unchanged.
        if (!std::isfinite(*v)) *v = 0.0;
        else if (*v < -2.0) *v = -2.0;
        else if (*v > 2.0) *v = 2.0;
    }
    double* gains[] = {&block->ColorAdjustR, &block->ColorAdjustG, &block->ColorAdjustB};
    for (double* v : gains) {
        if (!std::isfinite(*v) || *v <= 0.0) *v = 1.0;
        else if (*v < 0.01) *v = 0.01;
        else if (*v > 100.0) *v = 100.0;
    }
    if (!std::isfinite(block->Rotation)) block->Rotation = 0.0;
    if (block->WhiteBalance < 0 || block->WhiteBalance > 9) block->WhiteBalance = 0;
    if (block->ColorSpace < 0 || block->ColorSpace > 11) block->ColorSpace = ADJUST_DEFAULT_COLOR_SPACE;
}

// ---------------------------------------------------------------------------
// CSettingXmlFile

CSettingXmlFile::CSettingXmlFile(const char* path) {
    m_Path[0] = 0;
    m_Dropped = 0;
    m_Strict = false;
    m_Error = CUSTOM_IMPORT_OK;
    // A null or too long path leaves m_Path empty, which Load and Save answer with 0.
    if (path && strlen(path) < sizeof m_Path) strcpy(m_Path, path);
}

int CSettingXmlFile::Load(std::vector<CustomSetting>& list, AdjustSettings* current, bool* hasCurrent) {
    // Set in advance, so that the plain returns below report the file as unreadable; the strict
    // tests put in their own codes.
    m_Error = CUSTOM_IMPORT_UNREADABLE;
    if (!m_Path[0] || GetFileAttributesA(m_Path) == INVALID_FILE_ATTRIBUTES) return 0;
    // Declared before the interface pointers, so it is destroyed after they have been released.
    ComScope com;
    Com<IXMLDOMDocument> doc;
    if (!CreateDocument(doc)) return 0;
    // Without this, load could return before the document is fully parsed.
    doc->put_async(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);

    std::wstring path = Widen(m_Path);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(path.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr = doc->load(source, &loaded);
    VariantClear(&source);
    if (hr != S_OK || loaded != VARIANT_TRUE) return 0;

    Com<IXMLDOMElement> root;
    std::wstring name;
    if (doc->get_documentElement(root.Out()) != S_OK || !root || !NodeName(root.Get(), &name) || name != L"Vanto")
        return 0;
    int version = 0;
    std::wstring versionText;
    if (!GetAttributeText(root.Get(), L"Version", &versionText) || !ParseInt(versionText.c_str(), &version) ||
        version != kFileVersion)
        return 0;

    // Entries gather here first: a failure halfway leaves list, *current and the drop count as
    // they were.
    std::vector<CustomSetting> entries;
    int dropped = 0;
    bool foundCurrent = false;
    AdjustSettings currentBlock = MakeNeutralAdjustSettings();

    ElementChildren top(root.Get());
    Com<IXMLDOMElement> child;
    while (top.Next(child, &name)) {
        if (name != L"Custom") continue;
        Com<IXMLDOMElement> settings;
        if (FindChild(child.Get(), L"Settings", settings)) {
            ElementChildren items(settings.Get());
            Com<IXMLDOMElement> item;
            std::wstring itemName;
            while (items.Next(item, &itemName)) {
                if (itemName != L"Setting") continue;
                std::wstring text;
                CustomSetting s;
                const bool named = GetAttributeText(item.Get(), L"Name", &text);
                NarrowName(named ? text.c_str() : nullptr, s.Name);
                if (!s.Name[0]) continue;   // a preset without a name cannot be chosen
                if (m_Strict) {
                    // Measured on the full text, because s.Name has been cut already and could no
                    // longer show that the name was too long.
                    if (NarrowLength(text.c_str()) > CUSTOM_SETTING_NAME_CHARS) {
                        m_Error = CUSTOM_IMPORT_NAME_TOO_LONG;
                        return 0;
                    }
                    if (entries.size() >= CUSTOM_SETTING_MAX) {
                        m_Error = CUSTOM_IMPORT_TOO_MANY;
                        return 0;
                    }
                    if (!NumbersValid(item.Get())) {
                        m_Error = CUSTOM_IMPORT_BAD_VALUE;
                        return 0;
                    }
                }
                // A strict load has already returned for a full list; otherwise the first
                // CUSTOM_SETTING_MAX named entries are kept and the rest are counted.
                if (entries.size() >= CUSTOM_SETTING_MAX) {
                    ++dropped;   // counted, so that the caller can keep the file
                    continue;
                }
                s.Settings = ReadSetting(item.Get());
                entries.push_back(s);
            }
        }
        // The element after "Custom" holds the current block, whatever its name.
        Com<IXMLDOMElement> next;
        // Goes on with the same iterator and so takes the very next element after this Custom. The
        // break then ends the walk, and whatever follows is ignored.
        if (top.Next(next, nullptr)) {
            currentBlock = ReadSetting(next.Get());
            foundCurrent = true;
        }
        break;
    }

    // Appends, so entries already in the caller's list stay in front.
    list.insert(list.end(), entries.begin(), entries.end());
    m_Dropped = dropped;
    m_Error = CUSTOM_IMPORT_OK;
    if (foundCurrent && current) *current = currentBlock;
    if (hasCurrent) *hasCurrent = foundCurrent;
    return 1;
}

int CSettingXmlFile::Save(const std::vector<CustomSetting>& list, const AdjustSettings* current) {
    return Save(list, current, false, nullptr);
}

// Works in an order that leaves the old file whole until the end: build the text, write it to a
// temporary file, back up the original if asked, then replace it. A failure before the last move
// leaves the target as it was.
int CSettingXmlFile::Save(const std::vector<CustomSetting>& list, const AdjustSettings* current, bool keepOriginal,
                          std::string* backupPath) {
    char full[MAX_PATH];
    char* namePart = nullptr;
    if (!m_Path[0] || !FullPath(m_Path, full, sizeof full, &namePart) || !namePart) return 0;
    std::string folder(full, (size_t)(namePart - full));

    std::string text;
    {
        // The inner scope releases the document before the file work starts; from there on only
        // the text is needed.
        ComScope com;
        Com<IXMLDOMDocument> doc;
        if (!CreateDocument(doc)) return 0;
        doc->put_async(VARIANT_FALSE);
        // Keeps the text nodes made by Indent, which carry the line breaks and tabs.
        doc->put_preserveWhiteSpace(VARIANT_TRUE);
        // The DOM's own save is not used: it can answer success for a file
        // that a full disk cut short.
        if (!BuildDocument(doc.Get(), list, current) || !DocumentUtf8(doc.Get(), &text)) return 0;
    }

    // Written beside the target and moved over it only when complete.
    char temp[MAX_PATH];
    // Using the target's own folder puts both names on one volume, so the final move is a rename
    // and not a copy.
    if (!GetTempFileNameA(folder.c_str(), "Set", 0, temp)) return 0;
    if (!WriteWholeFile(temp, text.data(), text.size())) return 0;
    // The backup comes before the move, because the move destroys the original; if it cannot be
    // made, the save is given up and no entries are lost. With no file there yet, nothing needs
    // keeping.
    if (keepOriginal && GetFileAttributesA(full) != INVALID_FILE_ATTRIBUTES) {
        std::string original, kept;
        if (!ReadWholeFile(full, &original) || !KeepBackup(full, original, &kept)) {
            DeleteFileA(temp);
            return 0;
        }
        if (backupPath) *backupPath = kept;
    }
    if (!MoveFileExA(temp, full, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// CCustomSettingStore

CCustomSettingStore::CCustomSettingStore()
    : m_Current(MakeNeutralAdjustSettings()),
      m_HasCurrent(false),
      m_DroppedOnLoad(0),
      m_DropNoticeTaken(false),
      m_KeepOnSave(false),
      m_Imported(nullptr),
      m_ImportedUser(nullptr) {
    // The default file lies beside the program until SetDefaultFile names another.
    std::string path = ProgramFolderFile("Setting.xml");
    strcpy(m_DefaultFile, path.c_str());
}

void CCustomSettingStore::SetDefaultFile(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // A null or too long path is ignored, and the former file stays in use.
    if (path && strlen(path) < sizeof m_DefaultFile) strcpy(m_DefaultFile, path);
}

void CCustomSettingStore::SetImportedCallback(ImportedFn fn, void* user) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Imported = fn;
    m_ImportedUser = user;
}

// Both names are loaded anew at each call and compared exactly, case included; name must not be
// null.
bool CCustomSettingStore::IsBuiltInName(const char* name) const {
    char first[CUSTOM_SETTING_NAME_CHARS + 1], second[CUSTOM_SETTING_NAME_CHARS + 1];
    LoadModelString(IDS_MODEL_BUILTIN_FIRST, first, sizeof first);
    LoadModelString(IDS_MODEL_BUILTIN_SECOND, second, sizeof second);
    return strcmp(name, first) == 0 || strcmp(name, second) == 0;
}

// Takes no lock itself, so the caller must hold m_Lock. The first exact match wins; a null name
// gives -1 like an unknown one.
int CCustomSettingStore::FindLocked(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_List.size(); ++i)
        if (strcmp(m_List[i].Name, name) == 0) return (int)i;
    return -1;
}

bool CCustomSettingStore::HasName(const char* name) const { return FindLocked(name) >= 0; }

// Works in two ways. Without a file name it reads the default file and replaces the list; if that
// fails, it returns 0 but keeps the list and tries to add the built-in presets that are absent.
// With a name it merges that file's entries, ignores its current block and calls the callback on
// success.
int CCustomSettingStore::Load(const char* fileName) {
    WaitCursor wait;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!fileName || !*fileName) {
        std::vector<CustomSetting> list;
        AdjustSettings current = MakeNeutralAdjustSettings();
        bool hasCurrent = false;
        CSettingXmlFile file(m_DefaultFile);
        // Cleared before reading, so that a failed load does not keep the drop state of an earlier
        // one.
        m_DroppedOnLoad = 0;
        m_DropNoticeTaken = false;
        m_KeepOnSave = false;
        if (file.Load(list, &current, &hasCurrent)) {
            m_List.swap(list);
            m_DroppedOnLoad = file.GetDroppedCount();
            m_KeepOnSave = m_DroppedOnLoad > 0;
            // A file without a current block leaves the one in memory in place.
            if (hasCurrent) {
                m_Current = current;
                m_HasCurrent = true;
            }
            return 1;
        }
        char name[CUSTOM_SETTING_NAME_CHARS + 1];
        if (!HasName(LoadModelString(IDS_MODEL_BUILTIN_FIRST, name, sizeof name)))
            AddBuiltInLocked(IDS_MODEL_BUILTIN_FIRST);
        if (!HasName(LoadModelString(IDS_MODEL_BUILTIN_SECOND, name, sizeof name)))
            AddBuiltInLocked(IDS_MODEL_BUILTIN_SECOND);
        return 0;
    }
    m_Scratch.clear();
    int ok = CSettingXmlFile(fileName).Load(m_Scratch, nullptr, nullptr) && MergeLocked(m_Scratch);
    m_Scratch.clear();
    // Called with the lock held; as the mutex is recursive, the callback can use the store on this
    // thread.
    if (ok && m_Imported) m_Imported(m_ImportedUser);
    return ok;
}

// Takes a file in whole or not at all: the strict load refuses it for one bad entry, then the
// values are put in range and merged. The file is read before the lock is taken, so the parsing
// does not hold up other threads that use the store.
int CCustomSettingStore::Import(const char* fileName, int* error) {
    if (error) *error = CUSTOM_IMPORT_UNREADABLE;
    if (!fileName || !fileName[0]) return 0;
    std::vector<CustomSetting> loaded;
    CSettingXmlFile file(fileName);
    file.SetStrict(true);
    if (!file.Load(loaded, nullptr, nullptr)) {
        if (error) *error = file.GetError();
        return 0;
    }
    // The strict load proves that the texts are numbers, not that the numbers lie in range.
    for (CustomSetting& s : loaded) SanitizeAdjustValues(&s.Settings);
    int ok;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        ok = MergeLocked(loaded);
    }
    if (!ok) {
        // Too little room is the one reason for which MergeLocked answers 0.
        if (error) *error = CUSTOM_IMPORT_STORE_FULL;
        return 0;
    }
    if (error) *error = CUSTOM_IMPORT_OK;
    if (m_Imported) m_Imported(m_ImportedUser);
    return 1;
}

int CCustomSettingStore::Merge(const std::vector<CustomSetting>& loaded) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return MergeLocked(loaded);
}

// Leaves out entries that bear a built-in name and renames those whose name is taken. The caller
// must hold m_Lock.
int CCustomSettingStore::MergeLocked(const std::vector<CustomSetting>& loaded) {
    size_t adding = 0;
    for (const CustomSetting& s : loaded)
        if (!IsBuiltInName(s.Name)) ++adding;
    // Room is checked for the whole batch before the first entry is added, so a merge that does
    // not fit changes nothing: with two places free, three new presets are refused together.
    if (m_List.size() + adding > CUSTOM_SETTING_MAX) return 0;

    for (const CustomSetting& s : loaded) {
        if (IsBuiltInName(s.Name)) continue;
        CustomSetting entry = s;
        entry.Name[CUSTOM_SETTING_NAME_CHARS] = 0;
        // Each try starts from s.Name and not from the last try: if Warm is taken, Warm0 and then
        // Warm1 are tested, not Warm01. Entries added earlier in this merge count too, so two
        // equal names in one file end up different. The list is finite, so a free number turns up.
        if (HasName(entry.Name)) {
            // The first free "%s%d"; the name is shortened when the number
            // would not fit behind it.
            for (unsigned n = 0;; ++n) {
                char number[16];
                snprintf(number, sizeof number, "%u", n);
                size_t keep = CutLength(s.Name, CUSTOM_SETTING_NAME_CHARS - strlen(number));
                memcpy(entry.Name, s.Name, keep);
                strcpy(entry.Name + keep, number);
                if (!HasName(entry.Name)) break;
            }
        }
        m_List.push_back(entry);
    }
    return 1;
}

int CCustomSettingStore::AddBuiltIn(int stringId) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return AddBuiltInLocked(stringId);
}

// Does not look for a preset of the same name; Load does that before it calls. A full list gives
// 0.
int CCustomSettingStore::AddBuiltInLocked(int stringId) {
    if (m_List.size() >= CUSTOM_SETTING_MAX) return 0;
    char name[CUSTOM_SETTING_NAME_CHARS + 1];
    LoadModelString(stringId, name, sizeof name);
    m_List.push_back(MakeCustomSetting(name, MakeNeutralAdjustSettings()));
    return 1;
}

int CCustomSettingStore::Save(const char* fileName) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const char* path = fileName && *fileName ? fileName : m_DefaultFile;
    const AdjustSettings* current = m_HasCurrent ? &m_Current : nullptr;
    // A backup is due only when the last default load dropped entries and the target is that same
    // file; saving elsewhere leaves the complete file untouched.
    if (!m_KeepOnSave || !SamePath(path, m_DefaultFile)) return CSettingXmlFile(path).Save(m_List, current);
    std::string backup;
    if (!CSettingXmlFile(path).Save(m_List, current, true, &backup)) return 0;
    // Reached after success alone, so a failed save leaves the flag set for the next try.
    m_KeepOnSave = false;   // the complete file is kept: later saves need not keep it again
    return 1;
}

int CCustomSettingStore::GetDroppedOnLoad() const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_DroppedOnLoad;
}

// Gives the number of dropped entries once after a default load and 0 from then on, so that a
// notice built on it appears a single time.
int CCustomSettingStore::TakeDroppedNotice() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_DropNoticeTaken || m_DroppedOnLoad <= 0) return 0;
    m_DropNoticeTaken = true;
    return m_DroppedOnLoad;
}

int CCustomSettingStore::GetCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return (int)m_List.size();
}

int CCustomSettingStore::GetName(int index, char* out, size_t size) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!out || size == 0) return 0;
    // Emptied before the index is tested, so a caller that ignores the result still gets
    // terminated text.
    out[0] = 0;
    if (index < 0 || (size_t)index >= m_List.size()) return 0;
    // size - 1 leaves room for the terminator; a small buffer gets a shortened name without half a
    // character at its end.
    size_t n = CutLength(m_List[(size_t)index].Name, size - 1);
    memcpy(out, m_List[(size_t)index].Name, n);
    out[n] = 0;
    return 1;
}

int CCustomSettingStore::GetEntry(int index, CustomSetting* out) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!out || index < 0 || (size_t)index >= m_List.size()) return 0;
    *out = m_List[(size_t)index];
    return 1;
}

int CCustomSettingStore::Find(const char* name) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return FindLocked(name);
}

// Copies just the ten adjustment values, so Mode, ChangeMask, ColorSpace and the other members of
// *block keep what the caller had. GetEntry gives the whole stored block instead.
int CCustomSettingStore::GetSettings(const char* name, AdjustSettings* block) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    int i = FindLocked(name);
    if (i < 0 || !block) return 0;
    CopyAdjustValues(block, &m_List[(size_t)i].Settings);
    return 1;
}

int CCustomSettingStore::Set(const char* name, const AdjustSettings* block) {
    if (!name || !*name || !block) return -1;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The name is cut before the search. Looked up uncut, an overlong name would miss its own
    // entry and be added again at each call.
    CustomSetting entry = MakeCustomSetting(name, *block);
    int i = FindLocked(entry.Name);
    if (i >= 0) {
        m_List[(size_t)i].Settings = *block;
        return i;
    }
    if (m_List.size() >= CUSTOM_SETTING_MAX) return -1;
    // A failed allocation is answered with -1 like a full list and does not reach the caller as an
    // exception.
    try {
        m_List.push_back(entry);
    } catch (...) {
        return -1;
    }
    return (int)m_List.size() - 1;
}

int CCustomSettingStore::SetAt(int index, const AdjustSettings* block) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!block || index < 0 || (size_t)index >= m_List.size()) return 0;
    // Replaces the whole block, not just the ten values; the entry keeps its name and place.
    m_List[(size_t)index].Settings = *block;
    return 1;
}

int CCustomSettingStore::Delete(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    int i = FindLocked(name);
    if (i < 0) return 0;
    // Later entries move down by one, so indices behind the removed entry that were obtained
    // earlier no longer fit.
    m_List.erase(m_List.begin() + i);
    return 1;
}

// Answers 0 and leaves *out alone until a default load has found a current block or SetCurrent has
// given one.
int CCustomSettingStore::GetCurrent(AdjustSettings* out) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_HasCurrent || !out) return 0;
    *out = m_Current;
    return 1;
}

void CCustomSettingStore::SetCurrent(const AdjustSettings* block) {
    if (!block) return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Current = *block;
    // From now on Save passes the current block along, and the file gets its Normal element.
    m_HasCurrent = true;
}

// The store is built at the first call, and the language guarantees a single construction even
// when several threads call at once.
CCustomSettingStore& GetCustomSettingStore() {
    static CCustomSettingStore store;
    return store;
}
