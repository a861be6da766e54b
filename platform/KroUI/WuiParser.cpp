// Reading of the .wui text format (docs/wui-format.md): lines into a tree of
// nodes and a table of strings. Nothing here creates controls.
#include "UiInternal.h"

#include <stdio.h>
#include <string.h>

namespace kroui {

namespace {

// Turns .wui text into a node tree and a string table, one line at a time. ReadWuiFile fetches the
// raw bytes; ParseWui converts them if they start with a byte order mark, then splits each line
// with Tokenize and checks the tokens against the statement forms. The stack of open blocks
// decides where an item or a control goes, and both "{" and "}" may only end or fill a line.
// Functions report failure by returning false with a message in err, and the first error ends the
// parse.
const size_t kMaxFileBytes = 4u * 1024u * 1024u;
const int kMaxDepth = 64;

enum TokKind { TOK_WORD, TOK_STRING, TOK_ATTR, TOK_OPEN, TOK_CLOSE };

// Kind has no default value, so Tokenize must set it before each push.
struct Token {
    TokKind Kind;
    std::string Text;    // word / string / attribute key
    std::string Value;   // attribute value
    bool Quoted = false; // attribute value was quoted
};

// Bytes of 0x80 and up count as word characters, which is why the parameter is unsigned: as a
// signed char they would be negative and fail the first test. "#" counts too, so it starts a
// comment only where a new token could begin: color=#102030 keeps its value whole.
bool IsWordChar(unsigned char c) {
    return c > 0x20 && c != 0x7F && c != '=' && c != '"' && c != '{' && c != '}';
}

// Carriage return is blank, so lines ending in CR LF parse like lines ending in LF alone.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a quoted string starting at s[i] == '"'. False when it does not end on the line.
bool ReadQuoted(const std::string& s, size_t& i, std::string& out) {
    out.clear();
    i++;  // opening quote
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') { i++; return true; }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        out += c;
        i++;
    }
    // On success i stands just past the closing quote; here it stands at the end of the line.
    return false;
}

// Splits one line into tokens, replacing what toks held. An empty or comment-only line succeeds
// with no tokens. The braces need no blanks around them, so "view a{" gives two words and an
// opening brace.
bool Tokenize(const std::string& line, std::vector<Token>& toks, std::string& err) {
    toks.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (IsBlank(c)) { i++; continue; }
        if (c == '#') break;  // comment to the end of the line
        Token t;
        if (c == '{') { t.Kind = TOK_OPEN; i++; toks.push_back(t); continue; }
        if (c == '}') { t.Kind = TOK_CLOSE; i++; toks.push_back(t); continue; }
        if (c == '"') {
            t.Kind = TOK_STRING;
            if (!ReadQuoted(line, i, t.Text)) { err = "unterminated string"; return false; }
            // A string must be followed by a blank, a brace, a comment or the end of the line, so
            // "a"b is refused instead of being read as two tokens.
            if (i < line.size() && !IsBlank(line[i]) && line[i] != '{' && line[i] != '}' && line[i] != '#') {
                err = "text directly after a string"; return false;
            }
            toks.push_back(t);
            continue;
        }
        if (c == '=') { err = "attribute without a name before \"=\""; return false; }
        // What is left here is control characters and 0x7F; the other characters outside
        // IsWordChar were handled above.
        if (!IsWordChar((unsigned char)c)) {
            char buf[64];
            snprintf(buf, sizeof buf, "unexpected character '%c'", c);
            err = buf;
            return false;
        }
        size_t start = i;
        while (i < line.size() && IsWordChar((unsigned char)line[i])) i++;
        t.Text = line.substr(start, i - start);
        // Whether "=" touches the word decides between attribute and plain word. With a blank
        // before it, as in "wrap =1", the word ends alone and the next round fails on the bare
        // "=".
        if (i < line.size() && line[i] == '=') {
            i++;
            t.Kind = TOK_ATTR;
            if (i < line.size() && line[i] == '"') {
                t.Quoted = true;
                if (!ReadQuoted(line, i, t.Value)) { err = "unterminated string"; return false; }
                if (i < line.size() && !IsBlank(line[i]) && line[i] != '{' && line[i] != '}' && line[i] != '#') {
                    err = "text directly after a string"; return false;
                }
            } else {
                // An unquoted value ends at the first character that is not a word character, a
                // second "=" included: a=b=c yields a=b and then fails at "=c". An empty value has
                // to be written as key="".
                size_t vs = i;
                while (i < line.size() && IsWordChar((unsigned char)line[i])) i++;
                t.Value = line.substr(vs, i - vs);
                if (t.Value.empty()) { err = "attribute \"" + t.Text + "\" without a value"; return false; }
            }
        } else {
            t.Kind = TOK_WORD;
            if (i < line.size() && line[i] == '"') { err = "text directly before a string"; return false; }
        }
        toks.push_back(t);
    }
    return true;
}

// Narrower than IsWordChar: ASCII letters, digits and the underscore only. A leading digit is
// allowed.
bool ValidName(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Builds messages of the form "main.wui(12): bad string id".
std::string Located(const std::string& file, int line, const std::string& msg) {
    char buf[32];
    snprintf(buf, sizeof buf, "(%d): ", line);
    return file + buf + msg;
}

// UTF-8 text (after a byte order mark) into the ANSI code page.
bool Utf8ToAnsi(const char* s, size_t n, std::string& out) {
    // MultiByteToWideChar fails on a length of zero, so a text holding nothing but the mark is
    // answered here as empty.
    if (n == 0) { out.clear(); return true; }
    int wn = MultiByteToWideChar(CP_UTF8, 0, s, (int)n, nullptr, 0);
    if (wn <= 0) return false;
    std::wstring w((size_t)wn, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, (int)n, &w[0], wn);
    // Each conversion runs twice, first to learn the size and then to fill the buffer. Lengths are
    // passed explicitly, so no terminator is counted in the result. Characters the ANSI code page
    // lacks are replaced by a substitute and do not make the call fail.
    int an = WideCharToMultiByte(CP_ACP, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
    if (an <= 0) return false;
    out.assign((size_t)an, '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), wn, &out[0], an, nullptr, nullptr);
    return true;
}

}  // namespace

// Accepts decimal or 0x hexadecimal with an optional minus, and nothing before or after the
// digits. The range covers both signed and unsigned 32-bit values, -2147483648 to 4294967295, so
// callers needing less must check further. v may have been written even when the result is false.
bool ParseNumber(const std::string& s, long long& v) {
    if (s.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-') { neg = true; i = 1; }
    if (i >= s.size()) return false;
    unsigned long long acc = 0;
    // Needs at least one digit after the prefix: a bare "0x" goes to the decimal branch and fails
    // at the "x". "-0x10" gives -16.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        for (; i < s.size(); i++) {
            char c = s[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            acc = acc * 16 + (unsigned)d;
            // Checking after each digit keeps acc within 32 bits before the next multiplication,
            // so a long run of digits cannot wrap around to a small number.
            if (acc > 0xFFFFFFFFull) return false;
        }
    } else {
        for (; i < s.size(); i++) {
            char c = s[i];
            if (c < '0' || c > '9') return false;
            acc = acc * 10 + (unsigned)(c - '0');
            if (acc > 0xFFFFFFFFull) return false;
        }
    }
    v = neg ? -(long long)acc : (long long)acc;
    return v >= -2147483648LL && v <= 0xFFFFFFFFLL;
}

// Delivers the bytes unconverted; ParseWui deals with the byte order mark.
bool ReadWuiFile(const std::string& path, std::string& text, std::string& err) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        err = path + ": cannot open the file";
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f, &size)) {
        CloseHandle(f);
        err = path + ": cannot read the file";
        return false;
    }
    // Must come before the allocation and the casts to DWORD, which rely on the size being small.
    if (size.QuadPart > (LONGLONG)kMaxFileBytes) {
        CloseHandle(f);
        err = path + ": the file is larger than 4 MB";
        return false;
    }
    text.assign((size_t)size.QuadPart, '\0');
    DWORD got = 0;
    // An empty file skips the read and succeeds with empty text. A short read, for instance of a
    // file that shrank after its size was taken, counts as a failure.
    BOOL ok = size.QuadPart == 0 || ReadFile(f, &text[0], (DWORD)size.QuadPart, &got, nullptr);
    CloseHandle(f);
    if (!ok || got != (DWORD)size.QuadPart) {
        err = path + ": cannot read the file";
        return false;
    }
    return true;
}

// Clears out first, then fills it as lines are accepted, so after a failure it may hold part of a
// tree and must not be used. A text with a version line but no control succeeds and leaves Root
// null.
bool ParseWui(const char* text, size_t length, const std::string& fileName, WuiFile& out,
              std::string& err) {
    out.Strings.clear();
    out.Root.reset();
    if (!text) { err = fileName + ": no text"; return false; }
    if (length > kMaxFileBytes) { err = fileName + ": the file is larger than 4 MB"; return false; }
    // Declared outside the block below because text points into it for the rest of the parse.
    std::string converted;
    if (length >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
        (unsigned char)text[2] == 0xBF) {
        if (!Utf8ToAnsi(text + 3, length - 3, converted)) {
            err = fileName + ": the UTF-8 text cannot be converted";
            return false;
        }
        text = converted.data();
        length = converted.size();
    }

    bool haveHeader = false;
    // These pointers do not own their nodes; Root and the Children lists do. Growing a Children
    // list moves the owning pointers but not the nodes, so the entries stay valid.
    std::vector<WuiNode*> open;   // innermost last
    int lineNo = 0;
    size_t pos = 0;
    std::vector<Token> toks;
    std::string line, msg;
    while (pos < length) {
        // The last line needs no newline: end stops at length, and pos then passes it and ends the
        // loop.
        size_t end = pos;
        while (end < length && text[end] != '\n') end++;
        lineNo++;
        line.assign(text + pos, end - pos);
        pos = end + 1;
        // Checked before splitting, because ReadQuoted would take a NUL inside quotes as ordinary
        // text.
        if (memchr(line.data(), 0, line.size())) {
            err = Located(fileName, lineNo, "NUL byte in the text");
            return false;
        }
        if (!Tokenize(line, toks, msg)) {
            err = Located(fileName, lineNo, msg);
            return false;
        }
        if (toks.empty()) continue;
        const Token& t0 = toks[0];

        // The version line must be the first line with tokens; blank and comment lines may precede
        // it and still count in lineNo.
        if (!haveHeader) {
            if (t0.Kind != TOK_WORD || t0.Text != "wui") {
                err = Located(fileName, lineNo, "missing version line \"wui 1\"");
                return false;
            }
            if (toks.size() != 2 || toks[1].Kind != TOK_WORD || toks[1].Text != "1") {
                err = Located(fileName, lineNo, "unsupported version line (expected \"wui 1\")");
                return false;
            }
            haveHeader = true;
            continue;
        }

        if (t0.Kind == TOK_CLOSE) {
            if (toks.size() != 1) { err = Located(fileName, lineNo, "text after \"}\""); return false; }
            if (open.empty()) { err = Located(fileName, lineNo, "unexpected \"}\""); return false; }
            open.pop_back();
            continue;
        }
        if (t0.Kind == TOK_OPEN) {
            err = Located(fileName, lineNo, "\"{\" without a control");
            return false;
        }
        if (t0.Kind != TOK_WORD) {
            err = Located(fileName, lineNo, "a line must start with a statement word");
            return false;
        }
        if (t0.Text == "wui") {
            err = Located(fileName, lineNo, "second version line");
            return false;
        }
        if (t0.Text == "string") {
            if (!open.empty()) {
                err = Located(fileName, lineNo, "\"string\" inside a block");
                return false;
            }
            long long id = 0;
            // ParseNumber allows up to 4294967295, so the tighter limit here makes the casts to
            // int32_t lossless. Ids compare by value: 16 and 0x10 are the same id and the second
            // is refused.
            if (toks.size() < 2 || toks[1].Kind != TOK_WORD || !ParseNumber(toks[1].Text, id) ||
                id < 0 || id > 2147483647LL) {
                err = Located(fileName, lineNo, "bad string id");
                return false;
            }
            if (toks.size() < 3 || toks[2].Kind != TOK_STRING) {
                err = Located(fileName, lineNo, "string without a quoted text");
                return false;
            }
            if (toks.size() > 3) {
                err = Located(fileName, lineNo, "text after the string");
                return false;
            }
            if (out.Strings.count((int32_t)id)) {
                err = Located(fileName, lineNo, "string id " + toks[1].Text + " used twice");
                return false;
            }
            out.Strings[(int32_t)id] = toks[2].Text;
            continue;
        }
        if (t0.Text == "item") {
            if (open.empty() || !open.back()) {
                err = Located(fileName, lineNo, "\"item\" outside a list or combo");
                return false;
            }
            // Items belong to the innermost open block, whose kind must take them.
            const KindInfo* k = FindKindByName(open.back()->Kind);
            if (!k || !k->TakesItems) {
                err = Located(fileName, lineNo, "\"item\" outside a list or combo");
                return false;
            }
            if (toks.size() < 2 || toks[1].Kind != TOK_STRING) {
                err = Located(fileName, lineNo, "item without a quoted text");
                return false;
            }
            if (toks.size() > 2) {
                err = Located(fileName, lineNo, "text after the string");
                return false;
            }
            open.back()->Items.push_back(toks[1].Text);
            continue;
        }

        // A control line: kind name attributes [ { ]
        const KindInfo* kind = FindKindByName(t0.Text);
        if (!kind) {
            err = Located(fileName, lineNo, "unknown control kind \"" + t0.Text + "\"");
            return false;
        }
        if (toks.size() < 2 || toks[1].Kind != TOK_WORD) {
            err = Located(fileName, lineNo, "control without a name");
            return false;
        }
        if (!ValidName(toks[1].Text)) {
            err = Located(fileName, lineNo, "bad control name \"" + toks[1].Text + "\"");
            return false;
        }
        std::unique_ptr<WuiNode> node(new WuiNode());
        node->Kind = t0.Text;
        node->Name = toks[1].Text;
        node->Line = lineNo;
        bool opens = false;
        for (size_t i = 2; i < toks.size(); i++) {
            const Token& t = toks[i];
            if (t.Kind == TOK_OPEN) {
                if (i + 1 != toks.size()) {
                    err = Located(fileName, lineNo, "text after \"{\"");
                    return false;
                }
                opens = true;
                break;
            }
            if (t.Kind != TOK_ATTR) {
                err = Located(fileName, lineNo,
                              t.Kind == TOK_CLOSE ? "\"}\" must stand on its own line"
                                                  : "attribute must be key=value");
                return false;
            }
            WuiAttr a;
            a.Key = t.Text;
            a.Value = t.Value;
            a.Quoted = t.Quoted;
            a.Line = lineNo;
            node->Attrs.push_back(a);
        }
        // A block is allowed for kinds that take items as well as those that take children; which
        // of the two may stand inside is checked when each inner line arrives.
        if (opens && !kind->TakesChildren && !kind->TakesItems) {
            err = Located(fileName, lineNo, "control kind \"" + node->Kind + "\" takes no children");
            return false;
        }
        // Taken before the node is moved into the tree, since node is null afterwards and the
        // stack still needs the address.
        WuiNode* raw = node.get();
        if (open.empty()) {
            if (out.Root) {
                err = Located(fileName, lineNo, "second top-level control");
                return false;
            }
            out.Root = std::move(node);
        } else {
            WuiNode* parent = open.back();
            const KindInfo* pk = FindKindByName(parent->Kind);
            if (!pk || !pk->TakesChildren) {
                err = Located(fileName, lineNo,
                              "control kind \"" + parent->Kind + "\" takes no child controls");
                return false;
            }
            parent->Children.push_back(std::move(node));
        }
        if (opens) {
            // Tested before the push, so 64 blocks may be open at once and the 65th is refused.
            // Controls without a block do not count.
            if ((int)open.size() >= kMaxDepth) {
                err = Located(fileName, lineNo, "blocks nested deeper than 64");
                return false;
            }
            open.push_back(raw);
        }
    }
    if (!haveHeader) {
        err = Located(fileName, lineNo > 0 ? lineNo : 1, "missing version line \"wui 1\"");
        return false;
    }
    if (!open.empty()) {
        // Points to the line that opened the innermost unclosed block, not to the end of the text.
        err = Located(fileName, open.back()->Line,
                      "block of \"" + open.back()->Name + "\" is not closed");
        return false;
    }
    return true;
}

}  // namespace kroui
