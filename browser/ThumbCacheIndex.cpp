/*
 * Reads an XML document through MSXML and keeps, in a map from source path to thumbnail path, time
 * and size, the CacheFile elements that still match the disk. COM failures during the walk travel
 * as ComFailure exceptions and end in Load, which sends their text to the debugger and returns 0.
 * Lookup answers from the map that Load and Insert fill, and compares the source's stamp again
 * because the image can change after loading. Both take the present stamp through SourceStamp, so
 * they judge a source alike.
 */
#include "ThumbCacheIndex.h"
#include "XmlDom.h"

#include <ole2.h>
#include <msxml2.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <new>

namespace {

using namespace xmldom;

// A failure of the COM layer: its text goes to the debugger, as nobody else
// is told about a broken index.
struct ComFailure {
    HRESULT Hr;
};

// Success codes other than S_OK, such as S_FALSE, pass through; a caller that cares about them
// must test for them itself.
void Check(HRESULT hr) {
    if (FAILED(hr)) throw ComFailure{hr};
}

void ReportFailure(HRESULT hr) {
    char text[512] = "";
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)hr, 0, text,
                        sizeof text, nullptr))
        snprintf(text, sizeof text, "COM error 0x%08lX", (unsigned long)hr);
    OutputDebugStringA("VntCache.xml: ");
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
}

// An attribute converted to the wanted variant type; a missing or
// unconvertible attribute is a failure of the walk.
void ReadAttribute(IXMLDOMElement* element, const wchar_t* name, VARTYPE type, Variant& out) {
    Bstr attr(name);
    if (!attr.Get()) throw ComFailure{E_OUTOFMEMORY};
    HRESULT hr = element->getAttribute(attr.Get(), &out.v);
    Check(hr);
    // MSXML answers S_FALSE for an attribute that is not there, which Check lets through, so it
    // needs this test of its own.
    if (hr != S_OK) throw ComFailure{DISP_E_PARAMNOTFOUND};
    Check(VariantChangeType(&out.v, &out.v, 0, type));
}

// The source's seconds-form time and size, or false when its attributes
// cannot be read.
bool SourceStamp(const char* path, int32_t* seconds, uint32_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    *seconds = CThumbCacheIndex::FileTimeToSeconds(data.ftLastWriteTime);
    *size = data.nFileSizeLow;
    return true;
}

bool IsNamedElement(IXMLDOMNode* node, const wchar_t* name) {
    DOMNodeType type;
    if (node->get_nodeType(&type) != S_OK || type != NODE_ELEMENT) return false;
    Bstr nodeName;
    if (node->get_nodeName(nodeName.Out()) != S_OK || !nodeName.Get()) return false;
    return wcscmp(nodeName.Get(), name) == 0;
}

}  // namespace

int32_t CThumbCacheIndex::FileTimeToSeconds(const FILETIME& time) {
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&time, &st)) return 0;
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = st.wYear - 1900;
    // For December the value 12 lies past the C library's 0..11 range, and mktime carries it into
    // January of the next year.
    t.tm_mon = st.wMonth;  // 1..12 on purpose: the stored form carries this month offset
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_isdst = 0;
    return (int32_t)mktime(&t);
}

// A directory, or a pattern with wildcards that matches something, counts as found too.
int CThumbCacheIndex::FileExists(const char* path) {
    if (!path || !*path) return 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(path, &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    FindClose(h);
    return 1;
}

int CThumbCacheIndex::Load(const char* path) {
    m_Map.clear();
    if (!path || !*path) return 0;
    // Declared outside the try block so that it outlives the interface pointers inside it, also
    // when an exception unwinds them.
    ComScope com;
    try {
        Com<IXMLDOMDocument> doc;
        if (!CreateDocument(doc)) throw ComFailure{REGDB_E_CLASSNOTREG};
        if (!doc) return 0;
        // The file is only read: no validation and no external entities.
        doc->put_async(VARIANT_FALSE);
        doc->put_validateOnParse(VARIANT_FALSE);
        doc->put_resolveExternals(VARIANT_FALSE);
        Variant file;
        file.v.vt = VT_BSTR;
        file.v.bstrVal = SysAllocString(Widen(path).c_str());
        if (!file.v.bstrVal) return 0;
        VARIANT_BOOL loaded = VARIANT_FALSE;
        // A file that is missing or not well formed gives S_FALSE rather than an error code, hence
        // the comparison with S_OK.
        if (doc->load(file.v, &loaded) != S_OK || loaded != VARIANT_TRUE) return 0;

        Com<IXMLDOMElement> root;
        if (doc->get_documentElement(root.Out()) != S_OK || !root) return 0;
        Com<IXMLDOMNode> node;
        // A root without children gives S_FALSE and a null node: the loop is skipped and the load
        // still counts as a success.
        Check(root->get_firstChild(node.Out()));
        while (node) {
            if (IsNamedElement(node.Get(), L"CacheFile")) {
                Com<IXMLDOMElement> element;
                Check(node->QueryInterface(kIidDomElement, element.OutVoid()));
                Variant src, che, ftime, fsize;
                // One missing or unconvertible attribute ends the whole walk, not just this
                // element.
                ReadAttribute(element.Get(), L"srcfile", VT_BSTR, src);
                ReadAttribute(element.Get(), L"chefile", VT_BSTR, che);
                ReadAttribute(element.Get(), L"filetime", VT_I4, ftime);
                ReadAttribute(element.Get(), L"filesize", VT_I4, fsize);
                Entry e;
                std::string source = Narrow(src.v.bstrVal);
                e.CacheFile = Narrow(che.v.bstrVal);
                e.FileTime = (int32_t)ftime.v.lVal;
                // The signed value goes back to unsigned bit for bit: -1294967296 becomes
                // 3000000000.
                e.FileSize = (uint32_t)fsize.v.lVal;
                int32_t seconds;
                uint32_t size;
                // An entry that fails here is skipped and the walk goes on. If a source is listed
                // twice, the later valid entry replaces the earlier one.
                if (!source.empty() && FileExists(e.CacheFile.c_str()) && SourceStamp(source.c_str(), &seconds, &size) &&
                    seconds == e.FileTime && size == e.FileSize)
                    Insert(source.c_str(), e);
            }
            Com<IXMLDOMNode> next;
            Check(node->get_nextSibling(next.Out()));
            node.Swap(next);
        }
        return 1;
    } catch (const ComFailure& f) {
        ReportFailure(f.Hr);
        return 0;
    } catch (const std::bad_alloc&) {
        ReportFailure(E_OUTOFMEMORY);
        return 0;
    }
}

int CThumbCacheIndex::Lookup(const char* sourcePath, char* outCacheFile) const {
    if (!sourcePath) return 0;
    // The key is compared byte by byte, so another letter case or spelling of the same path finds
    // nothing.
    auto it = m_Map.find(sourcePath);
    if (it == m_Map.end()) return 0;
    const Entry& e = it->second;
    int32_t seconds;
    uint32_t size;
    if (SourceStamp(sourcePath, &seconds, &size) && (seconds != e.FileTime || size != e.FileSize)) return 0;
    if (outCacheFile) {
        // At most 259 bytes fit, as the terminating zero takes the last of the 260.
        if (e.CacheFile.size() >= MAX_PATH) return 0;  // the caller's buffer could not hold it
        memcpy(outCacheFile, e.CacheFile.c_str(), e.CacheFile.size() + 1);
    }
    return 1;
}

void CThumbCacheIndex::Insert(const char* sourcePath, const Entry& entry) {
    if (!sourcePath) return;
    m_Map[sourcePath] = entry;
}

int CThumbCacheIndex::Save(const char*) const { return 0; }
