// The UI-file loader (class 120), loaded documents and their string items.
#include "UiInternal.h"

namespace kroui {


namespace {

// "C:\a", "\\server\a" and "/a" count as absolute, and the loader does not put its folder in front
// of them.
bool IsAbsolutePath(const std::string& p) {
    return (p.size() > 1 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

std::string FileNameOf(const std::string& p) {
    size_t s = p.find_last_of("\\/");
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Keeps the trailing separator so that a name can be appended directly: "ui\main" gives "ui\", and
// a bare "main" gives an empty string.
std::string FolderOf(const std::string& p) {
    size_t s = p.find_last_of("\\/");
    return s == std::string::npos ? std::string() : p.substr(0, s + 1);
}

// The caller owns the returned reference, and the document owns its strings and root. On failure
// the document is released, err is set and 0 is returned.
KROOBJ MakeDocument(const WuiFile& f, const std::string& name, const std::string& folder, std::string& err) {
    KROOBJ doc = Kro0CreateObj(KRO_CLASS_UI_DOCUMENT);
    DocData* d = GetDocData(doc);
    if (!d) {
        Kro0Release(doc);
        err = name + ": the UI engine is not started";
        return 0;
    }
    d->Name = name;
    for (const auto& e : f.Strings) {
        KROOBJ item = Kro0CreateObj(KRO_CLASS_UI_STRING);
        StringData* s = GetStringData(item);
        if (!s) {
            Kro0Release(item);
            Kro0Release(doc);
            err = name + ": out of memory";
            return 0;
        }
        s->Text = e.second;
        // The reference from creation moves into the map without another retain; ReleaseDocData
        // drops it.
        d->Strings[e.first] = item;
    }
    // A file with strings alone is valid and leaves Root at 0.
    if (f.Root) {
        d->Root = BuildTree(*f.Root, name, folder, err);
        if (!d->Root) {
            Kro0Release(doc);
            return 0;
        }
    }
    return doc;
}

KROOBJ Load(LoaderData* l, const std::string& text, const std::string& name, const std::string& folder) {
    WuiFile f;
    std::string err;
    if (!ParseWui(text.data(), text.size(), name, f, err)) {
        l->Error = err;
        return 0;
    }
    KROOBJ doc = MakeDocument(f, name, folder, err);
    // A successful load clears the error of an earlier one.
    l->Error = doc ? std::string() : err;
    return doc;
}

}  // namespace

intptr_t LoaderDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    LoaderData* l = GetLoaderData(obj);
    if (!l) return 0;
    switch (KRO_OP(group, op)) {
    case KRO_LOADER_SET_FOLDER: {
        std::string f = b ? (const char*)b : "";
        // Adds the separator here so that a load can simply join: "ui" becomes "ui\".
        if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '\\';
        l->Folder = f;
        return 1;
    }
    case KRO_LOADER_LOAD: {
        if (!b) {
            l->Error = "no file name";
            return 0;
        }
        std::string p = (const char*)b;
        std::string full = IsAbsolutePath(p) || l->Folder.empty() ? p : l->Folder + p;
        std::string text, err;
        if (!ReadWuiFile(full, text, err)) {
            l->Error = err;
            return 0;
        }
        std::string folder = FolderOf(full);
        // The file's own folder is passed on for the build; the loader's folder serves when the
        // path has none.
        return (intptr_t)Load(l, text, FileNameOf(full), folder.empty() ? l->Folder : folder);
    }
    case KRO_LOADER_LOAD_TEXT: {
        if (!b) {
            l->Error = "no text";
            return 0;
        }
        return (intptr_t)Load(l, std::string((const char*)b), "<text>", l->Folder);
    }
    case KRO_LOADER_GET_ERROR:
        return CopyOut(l->Error, (char*)b, a);
    default:
        return 0;
    }
}

intptr_t DocDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    DocData* d = GetDocData(obj);
    if (!d) return 0;
    switch (KRO_OP(group, op)) {
    case KRO_GET_DOCUMENT_ROOT:
        // Handed out without an extra reference, so the document remains the owner; the same holds
        // for the string items below.
        return (intptr_t)d->Root;
    case KRO_GET_RESOURCE: {
        // Checked before the cast, which would cut a larger 64-bit value down to some other,
        // possibly existing, id.
        if (a < 0 || a > 0x7FFFFFFF) return 0;
        auto it = d->Strings.find((int32_t)a);
        return it == d->Strings.end() ? 0 : (intptr_t)it->second;
    }
    case KRO_GET_NAME:
        return CopyOut(d->Name, (char*)b, a);
    default:
        return 0;
    }
}

intptr_t StringDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    StringData* s = GetStringData(obj);
    if (!s) return 0;
    if (KRO_OP(group, op) == KRO_GET_TEXT) return CopyOut(s->Text, (char*)b, a);
    return 0;
}

void ReleaseDocData(DocData* d) {
    if (!d) return;
    // Root and strings are taken out of the document before anything is released, so code run by a
    // release finds it already empty.
    KROOBJ root = d->Root;
    d->Root = 0;
    std::map<int32_t, KROOBJ> strings;
    strings.swap(d->Strings);
    for (auto& e : strings) Kro0Release(e.second);
    Kro0Release(root);
}

}  // namespace kroui
