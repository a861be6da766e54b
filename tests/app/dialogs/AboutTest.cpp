// The splash, about and licence text dialogs, and the clipboard's data
// object behind the licence text's copy button. This program carries the
// version 3.0.0.1234.
#include <shlobj.h>

#include <cstdlib>

#include "AboutDialogs.h"
#include "DialogTestSupport.h"
#include "FileClipboard.h"

namespace {

// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest then calls its SetUp ahead of the first test and owns the object; the pointer exists
// only to have the registration run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

std::string ProgramPath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Gives the clipboard's ANSI text up to its first null, or an empty string when there is none.
// Another program may hold the clipboard for a moment, so opening is tried up to 50 times, 20 ms
// apart, about one second.
std::string ClipboardText() {
    std::string text;
    for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
    // The handle still belongs to the clipboard: it is never freed here, and the text is copied
    // out before CloseClipboard.
    HANDLE h = GetClipboardData(CF_TEXT);
    if (h) {
        const char* p = (const char*)GlobalLock(h);
        if (p) text = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// Removes what an earlier test or program left, so that old text can't pass for a fresh copy.
void EmptyTheClipboard() {
    for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
    EmptyClipboard();
    CloseClipboard();
}

class AboutTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with two enabled windows and a
    // disabled one. They outlive the test body, which lets AsAtStart look at the states a closed
    // dialog left behind.
    OwnerWindows owners_;
};

TEST_F(AboutTest, TheVersionComesFromTheProgramsVersionResource) {
    char text[64];
    // The text takes the first, second and fourth numbers of 3.0.0.1234. The result is its length
    // without the terminator: 4 for "v3.0", 7 for "Release", 6 for "(1234)" and 2 spaces make 19.
    EXPECT_EQ(FormatVersionText(ProgramPath().c_str(), text, sizeof text), 19);
    EXPECT_STREQ(text, "v3.0 Release (1234)");
    // The buffer still holds the text of the call before, so the empty string below shows that a
    // failed call clears it.
    EXPECT_EQ(FormatVersionText("C:\\no\\such\\program.exe", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    CAboutDlg dlg(owners_.Main());
    std::string shown, title;
    bool disabled = false;
    const char* const kLines[] = {"view", "view_desc", "view_copy", "view_ijg"};
    // -1 is also InkLeftIn's answer for "nothing drawn", so a line that was never measured fails
    // the check for a positive column.
    int inks[4] = {-1, -1, -1, -1};
    FormFit fit;
    // RunModal holds this thread until the dialog ends, while the lambda runs on the driver
    // thread. It only gathers values into locals; they are checked after RunDriven has joined that
    // thread, so they need no lock.
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "about.wui", [&](HWND d) {
        // Has to be read while the dialog is up. The third window was disabled from the start, so
        // the answer hangs on the other two.
        disabled = owners_.AllDisabled();
        shown = TextOf(d, "view");
        char t[64];
        GetWindowTextA(d, t, sizeof t);
        title = t;
        for (int i = 0; i < 4; ++i) inks[i] = InkLeftIn(d, kLines[i]);
        // Measures the room below the button row, and the gap from the lower of the logo and the
        // last text line down to that row.
        fit = FitOf(d, "cata_buttons", {"pict_logo", "view_ijg"});
        SaveArtifact(d, "about");
        ClickIn(d, "Butn_ok");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, "v3.0 Release (1234)");
    ExpectSnug(fit, "about");
    // The lines of text start in one column (letters differ by a pixel at most).
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(inks[i], 0) << kLines[i];
        EXPECT_LE(std::abs(inks[i] - inks[0]), 1) << kLines[i] << " starts at " << inks[i] << ", " << kLines[0]
                                                  << " at " << inks[0];
    }
    EXPECT_EQ(title, GetResString(230));
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(owners_.AsAtStart());
}

// Enter gives the same result as the OK button, 1; Esc and closing the window both give 2.
TEST_F(AboutTest, EnterEscAndClose) {
    struct Way {
        std::function<void(HWND)> Act;
        int Result;
    } ways[] = {
        {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }, 1},
        {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }, 2},
        {[](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, 2},
    };
    for (const Way& w : ways) {
        // Each way gets a dialog of its own, so nothing carries over from the one closed before.
        CAboutDlg dlg(owners_.Main());
        EXPECT_EQ(RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "about.wui", w.Act), w.Result);
    }
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(AboutTest, TheLicenseButtonShowsTheText) {
    CAboutDlg dlg(owners_.Main());
    std::string title;
    bool aboutDisabled = false, aboutBack = false;
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "about.wui", [&](HWND d) {
        // Posted, not waited for: the button opens a second modal dialog, which this same driver
        // thread has to close. Waiting here for the click to finish would block both.
        PostClickIn(d, "Butn_Text");
        HWND text = KroAutoWaitWindow("License.wui", 5000);
        // Giving up leaves the about dialog open. RunDriven starts closing it after about a
        // second, so the checks below fail and the test does not hang.
        if (!text) return;
        char t[64];
        GetWindowTextA(text, t, sizeof t);
        title = t;
        aboutDisabled = !IsWindowEnabled(d);
        ClickIn(text, "Butn_text1");
        KroAutoWaitWindowGone(text, 5000);
        // The text window can be gone a moment before its owner is enabled again, so the state is
        // polled. The click on OK comes only after that.
        aboutBack = WaitFor([&] { return IsWindowEnabled(d) != 0; }, 2000);
        ClickIn(d, "Butn_ok");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(title, GetResString(231));
    EXPECT_TRUE(aboutDisabled);
    EXPECT_TRUE(aboutBack);
    EXPECT_TRUE(owners_.AsAtStart());
}

// ---- splash ----

TEST_F(AboutTest, TheSplashClosesAfterItsPeriodWithoutInput) {
    CSplashDlg splash(owners_.Main());
    EXPECT_EQ(splash.m_Period, 80);
    // No driver runs here, so the splash has to end by itself. The unsigned difference of two tick
    // counts stays right even when the counter wraps.
    DWORD t0 = GetTickCount();
    EXPECT_EQ(splash.RunModal(), 2);
    EXPECT_LT(GetTickCount() - t0, 3000u);
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(AboutTest, TheSplashIsFramelessAndClosesOnAPressNotOnKeys) {
    // The long period keeps the splash from ending by itself while the driver is still looking at
    // it.
    CSplashDlg splash(owners_.Main(), 600000);
    LONG_PTR style = 0, ex = 0;
    std::string version, title;
    bool openAfterKeys = false;
    RECT client = {}, window = {};
    int result = (int)RunDriven([&] { return (intptr_t)splash.RunModal(); }, "splash.wui", [&](HWND d) {
        style = GetWindowLongPtrA(d, GWL_STYLE);
        ex = GetWindowLongPtrA(d, GWL_EXSTYLE);
        version = TextOf(d, "view");
        char t[64];
        GetWindowTextA(d, t, sizeof t);
        title = t;
        GetClientRect(d, &client);
        GetWindowRect(d, &window);
        SaveArtifact(d, "splash");
        PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(d, WM_CLOSE, 0, 0);
        // The three messages are only posted; the pause gives the GUI thread time to handle them
        // before the window is looked at.
        Sleep(400);
        openAfterKeys = IsWindow(d) && IsWindowVisible(d);
        // The press goes to the child window that shows the form, not to the dialog's own window.
        // The point (100, 100) is in that child's client coordinates, well inside the 440 by 260
        // picture.
        HWND surface = FindWindowExA(d, nullptr, "KroSurface", nullptr);
        PostMessageA(surface, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    });
    // The result alone doesn't tell what closed the splash, since the end of the period gives 2 as
    // well; openAfterKeys shows that the keys and WM_CLOSE did not.
    EXPECT_EQ(result, 2);
    // One bit left of the mask is enough to fail. WS_CAPTION includes WS_BORDER, so a thin border
    // is ruled out too.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(ex & WS_EX_DLGMODALFRAME, 0);
    // The window's rectangle is in screen coordinates and needs the subtraction; a client
    // rectangle starts at 0, so its right edge is the width.
    EXPECT_EQ(window.right - window.left, client.right) << "no frame around the picture";
    EXPECT_EQ(client.right, 440);
    EXPECT_EQ(client.bottom, 260);
    EXPECT_EQ(version, "v3.0 Release (1234)");
    EXPECT_EQ(title, GetResString(192));
    EXPECT_TRUE(openAfterKeys);
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(AboutTest, ASplashWithoutItsFormEndsAtOnce) {
    // Declared before the splash, so it is destroyed after it; the form gets its name back even
    // when a check fails.
    HiddenForm hidden("splash.wui");
    // Must stop the test: with the form still in place the splash would open with its long period,
    // and no driver is there to close it.
    ASSERT_TRUE(hidden.Moved());
    CSplashDlg splash(owners_.Main(), 600000);
    DWORD t0 = GetTickCount();
    EXPECT_EQ(splash.RunModal(), 2);
    EXPECT_LT(GetTickCount() - t0, 3000u);
    EXPECT_TRUE(owners_.AsAtStart());
}

// ---- the licence text ----

struct Geometry {
    // Pixels throughout. Offset is the container's shift, zero or negative, while Position and
    // Range come from the dialog and BarPos from the scroll bar, so the three views of one scroll
    // state can be compared. Top is the margin above the text.
    int TextHeight, AreaHeight, Top, Offset, Position, Range, BarPos, BarEnabled, ViewBottom;
};

// Reads everything in one call on the GUI thread, so that no scrolling or layout can come between
// two of the numbers.
Geometry Measure(HWND d, CLicenseTextDlg& dlg) {
    Geometry g = {};
    OnGuiThread(d, [&] {
        KROOBJ view = KroAutoFindInWindow(d, "view1"), area = KroAutoFindInWindow(d, "hcata1");
        KroSize vs = {}, as = {};
        KroPoint at = {};
        KroContainerState st = {};
        KroCall(view, KRO_GET_SIZE, (intptr_t)&vs);
        KroCall(area, KRO_GET_SIZE, (intptr_t)&as);
        KroCall(view, KRO_GET_POSITION, (intptr_t)&at);
        KroCall(area, KRO_GET_CONTAINER_STATE, (intptr_t)&st);
        g.TextHeight = vs.Height;
        g.AreaHeight = as.Height;
        g.Offset = st.OffsetY;
        // The view's position moves with scrolling; taking the offset out leaves the fixed margin.
        // With a position of -35 and an offset of -40, Top is 5.
        g.Top = at.Y - st.OffsetY;
        g.ViewBottom = at.Y + vs.Height;
        g.Position = dlg.ScrollPosition();
        g.Range = dlg.ScrollRange();
        KROOBJ bar = KroAutoFindInWindow(d, "scrl");
        g.BarPos = (int)KroCall(bar, KRO_SCROLL_GET_POS);
        g.BarEnabled = (int)KroCall(bar, KRO_IS_ENABLED);
        return (intptr_t)0;
    });
    return g;
}

// Fires the engine's wheel event straight at the text view, so the place of the real mouse pointer
// doesn't matter. As in Windows, 120 is one notch and a negative delta scrolls down.
void Wheel(HWND d, int delta) {
    OnGuiThread(d, [&] { return Kro0FireEvent(KroAutoFindInWindow(d, "view1"), KRO_EV_WHEEL, delta); });
}

void SetViewText(HWND d, const std::string& text) {
    OnGuiThread(d, [&] {
        KroCall(KroAutoFindInWindow(d, "view1"), KRO_SET_TEXT, (intptr_t)text.c_str());
        // The scroll range depends on the view's height, so the form is laid out again in the same
        // call, before a Measure can see the new text with the old size.
        return KroCall(KroAutoFindForm(d), KRO_RELAYOUT);
    });
}

// Adds nothing to the fixture; it groups the licence tests under a name of their own.
class LicenseTest : public AboutTest {};

TEST_F(LicenseTest, ShowsTheProgramsLicenseThenTheLibrariesNotices) {
    CLicenseTextDlg dlg(owners_.Main());
    std::string text;
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "License.wui", [&](HWND d) {
        text = TextOf(d, "view1");
        SaveArtifact(d, "license");
        ClickIn(d, "Butn_text1");
    });
    EXPECT_EQ(result, 1);
    size_t own = text.find("LUMORA - SOFTWARE LICENSE");
    size_t jpeg = text.find("This software is based in part on the work of the Independent JPEG Group.");
    size_t bsd = text.find("The Modified (3-clause) BSD License");
    size_t tiff = text.find("Sam Leffler");
    size_t zlib = text.find("Jean-loup Gailly");
    EXPECT_EQ(own, 0u);
    // npos is the largest size_t, so a missing notice could pass an "is less than" check below.
    // The positions are therefore asserted first.
    ASSERT_NE(jpeg, std::string::npos);
    ASSERT_NE(bsd, std::string::npos);
    ASSERT_NE(tiff, std::string::npos);
    ASSERT_NE(zlib, std::string::npos);
    EXPECT_LT(own, jpeg);
    EXPECT_LT(jpeg, tiff);
    EXPECT_LT(tiff, zlib);
    // E1 and A9 are single bytes of code page 1252, where UTF-8 has two bytes for each letter or
    // sign, so text left unconverted would not match. When changing these literals, mind that a
    // hex escape swallows any hex digits right after it.
    EXPECT_NE(text.find("Viktor Szathm\xE1ry"), std::string::npos) << "UTF-8 names come out in the ANSI code page";
    EXPECT_NE(text.find("Copyright \xA9 1988-1997 Sam Leffler"), std::string::npos);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    // An empty line is CR LF CR LF, so two LFs in a row appear only where a CR is missing.
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << "every line ends in CR LF";
    // TextOf reads into 65536 bytes, so a text below this bound was not cut by that buffer either.
    EXPECT_LT(text.size(), 51200u);
}

TEST_F(LicenseTest, TheViewScrollsExactlyToTheEndOfAnyText) {
    CLicenseTextDlg dlg(owners_.Main());
    std::vector<Geometry> ends;
    Geometry start = {}, afterWheel = {}, afterThree = {}, afterBack = {}, top = {}, bottom = {};
    Geometry shortText = {}, shortWheel = {};
    std::string tall;
    // 1200 numbered lines make a text taller than the licence. The last line has no line break
    // after it, so no empty line follows it at the bottom.
    for (int i = 0; i < 1200; ++i) tall += "Line " + std::to_string(i) + " of a very long licence text.\r\n";
    tall += "THE LAST LINE";
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "License.wui", [&](HWND d) {
        start = Measure(d, dlg);
        // the user drags the thumb as far as it goes
        KroAutoScrollTo(KroAutoFindInWindow(d, "scrl"), 1000000);
        ends.push_back(Measure(d, dlg));
        SaveArtifact(d, "license_end");
        // the wheel: one notch is one line step, never past either end
        KroAutoScrollTo(KroAutoFindInWindow(d, "scrl"), 0);
        // From 0, one notch down gives 10, three more give 40 and one back up gives 30; the checks
        // below hold these numbers.
        Wheel(d, -120);
        afterWheel = Measure(d, dlg);
        Wheel(d, -360);
        afterThree = Measure(d, dlg);
        Wheel(d, 120);
        afterBack = Measure(d, dlg);
        // A thousand notches up from position 30 have to stop at 0. The delta for the way down,
        // 12,000,000, still fits an int.
        Wheel(d, 120 * 1000);
        top = Measure(d, dlg);
        Wheel(d, -120 * 100000);
        bottom = Measure(d, dlg);
        // a much taller text
        SetViewText(d, tall);
        KroAutoScrollTo(KroAutoFindInWindow(d, "scrl"), 10000000);
        ends.push_back(Measure(d, dlg));
        // a text shorter than the area does not scroll
        SetViewText(d, "A short text.");
        // The dialog stood at the end of the tall text just before, so a position of 0 shows that
        // the shorter text pulls the scrolling back.
        shortText = Measure(d, dlg);
        Wheel(d, -120);
        shortWheel = Measure(d, dlg);
        ClickIn(d, "Butn_text1");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(start.Position, 0);
    EXPECT_EQ(start.Offset, 0);
    // Without a text taller than its area the range would be 0, and the scrolling checks would
    // prove nothing.
    EXPECT_GT(start.TextHeight, start.AreaHeight);
    for (const Geometry& e : ends) {
        // The range counts the margin above and below the text. With a text of 1000, a margin of 5
        // and an area of 300 it is 710; the view then starts at 5 - 710 = -705 and ends at 295,
        // which is 300 - 5.
        EXPECT_EQ(e.Range, e.TextHeight + 2 * e.Top - e.AreaHeight);
        EXPECT_EQ(e.Position, e.Range);
        EXPECT_EQ(e.BarPos, e.Range) << "the thumb reaches exactly the end";
        EXPECT_EQ(e.Offset, -e.Range);
        EXPECT_EQ(e.ViewBottom, e.AreaHeight - e.Top) << "the last line shows at the bottom, with the top margin below it";
        EXPECT_EQ(e.BarEnabled, 1);
    }
    EXPECT_GT(ends[1].Range, ends[0].Range);
    EXPECT_EQ(afterWheel.Position, 10);
    EXPECT_EQ(afterWheel.Offset, -10);
    EXPECT_EQ(afterWheel.BarPos, 10);
    EXPECT_EQ(afterThree.Position, 40);
    EXPECT_EQ(afterBack.Position, 30);
    EXPECT_EQ(top.Position, 0);
    EXPECT_EQ(bottom.Position, bottom.Range);
    EXPECT_EQ(shortText.Range, 0);
    EXPECT_EQ(shortText.Position, 0);
    EXPECT_EQ(shortText.Offset, 0);
    EXPECT_EQ(shortText.BarEnabled, 0);
    EXPECT_EQ(shortWheel.Position, 0);
}

TEST_F(LicenseTest, CopyPutsTheTextOnTheClipboard) {
    EmptyTheClipboard();
    CLicenseTextDlg dlg(owners_.Main());
    std::string shown, copied;
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "License.wui", [&](HWND d) {
        shown = TextOf(d, "view1");
        // Copying leaves the dialog open, so the driver still has to end it with Esc, hence the
        // result 2.
        ClickIn(d, "Butn_text");
        copied = ClipboardText();
        PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(result, 2);
    EXPECT_GT(shown.size(), 1000u);
    EXPECT_EQ(copied.size(), shown.size());
    // Comparing inside EXPECT_TRUE keeps the whole licence text out of a failure message.
    EXPECT_TRUE(copied == shown) << "the clipboard holds the view's text";
    EXPECT_TRUE(ClipboardText() == shown) << "the text stays on the clipboard";
}

// ---- the clipboard's data object ----

TEST(Clipboard, TheFormatEnumeratorGivesFiveFormats) {
    // Starts with one reference, which the last Release of the test gives back.
    CFormatEnum* e = new CFormatEnum();
    FORMATETC got[10];
    ULONG n = 99;
    // Asking for more than is left hands out the rest with its true count and S_FALSE; the 99 in n
    // shows that the count is really written.
    EXPECT_EQ(e->Next(10, got, &n), S_FALSE);
    EXPECT_EQ(n, 5u);
    // The order counts. Registered formats get their numbers at run time, but the same name gives
    // the same number throughout a session.
    const CLIPFORMAT expected[5] = {CF_HDROP, CF_TEXT, (CLIPFORMAT)RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT),
                                    (CLIPFORMAT)RegisterClipboardFormatA(CFSTR_PASTESUCCEEDED),
                                    (CLIPFORMAT)RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].cfFormat, expected[i]) << i;
        EXPECT_EQ(got[i].dwAspect, (DWORD)DVASPECT_CONTENT);
        EXPECT_EQ(got[i].lindex, -1);
        EXPECT_EQ(got[i].tymed, (DWORD)TYMED_HGLOBAL);
        EXPECT_EQ(got[i].ptd, nullptr);
    }
    EXPECT_EQ(e->Next(1, got, &n), S_FALSE);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(e->Reset(), S_OK);
    // The count may be left out when a single element is asked for; this call also shows that
    // Reset went back to the start.
    EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(e->Next(0, got, &n), E_INVALIDARG);
    EXPECT_EQ(e->Next(1, nullptr, &n), E_INVALIDARG);
    EXPECT_EQ(e->Skip(1), E_NOTIMPL);
    IEnumFORMATETC* clone = nullptr;
    EXPECT_EQ(e->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(e->Release(), 0u);
}

// Counts the notice message in the int whose address the window keeps in its user data. That
// address has to be set before the first notice comes, and the int must live as long as the
// window.
LRESULT CALLBACK MainProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 1006) {
        *(int*)GetWindowLongPtrA(h, GWLP_USERDATA) += 1;
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// Gives a movable block with a copy of the data; the caller has to free it. The system may round
// the size up, and the zero fill keeps such a tail clean.
HGLOBAL Block(const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

TEST(Clipboard, TheDataObjectStoresCopiesAndAnswersAsOleWants) {
    CFileDataObject* obj = new CFileDataObject();
    IUnknown* unk = nullptr;
    EXPECT_EQ(obj->QueryInterface(IID_IUnknown, (void**)&unk), S_OK);
    IDataObject* data = nullptr;
    EXPECT_EQ(obj->QueryInterface(IID_IDataObject, (void**)&data), S_OK);
    // Starts out non-null, so the check after the call shows that a refused interface also clears
    // the pointer.
    void* other = (void*)1;
    EXPECT_EQ(obj->QueryInterface(IID_IDropTarget, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    unk->Release();
    data->Release();

    FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC bitmap = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m = {};
    EXPECT_EQ(obj->GetData(nullptr, &m), E_INVALIDARG);
    EXPECT_EQ(obj->GetData(&text, nullptr), E_INVALIDARG);
    // Two different failures: a format the object doesn't handle, and one it handles but holds no
    // data for yet. QueryGetData below looks at the format only, so it accepts text while the
    // store is still empty.
    EXPECT_EQ(obj->GetData(&bitmap, &m), DV_E_FORMATETC);
    EXPECT_EQ(obj->GetData(&text, &m), OLE_E_NOSTORAGE);
    EXPECT_EQ(obj->QueryGetData(&text), S_OK);
    EXPECT_EQ(obj->QueryGetData(&bitmap), DV_E_FORMATETC);
    EXPECT_EQ(obj->GetDataHere(&text, &m), E_NOTIMPL);
    FORMATETC out = {};
    EXPECT_EQ(obj->GetCanonicalFormatEtc(&text, &out), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(obj->DAdvise(&text, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(obj->DUnadvise(0), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(obj->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);

    HGLOBAL mine = Block("hello", 6);
    STGMEDIUM in = {};
    in.tymed = TYMED_HGLOBAL;
    in.hGlobal = mine;
    // FALSE leaves the block with the caller, so the object has to make its own copy.
    EXPECT_EQ(obj->SetData(&text, &in, FALSE), S_OK);
    EXPECT_EQ(obj->SetData(&bitmap, &in, FALSE), DV_E_FORMATETC);
    ASSERT_EQ(obj->GetData(&text, &m), S_OK);
    EXPECT_NE(m.hGlobal, mine) << "a copy goes out";
    EXPECT_EQ(m.tymed, (DWORD)TYMED_HGLOBAL);
    // A null here makes ReleaseStgMedium free the block itself, so the receiver owns the copy it
    // got.
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    EXPECT_STREQ((const char*)GlobalLock(m.hGlobal), "hello");
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
    // The format is known but the medium is not one the object gives, which is a different error
    // from an unknown format.
    FORMATETC stream = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    EXPECT_EQ(obj->GetData(&stream, &m), E_FAIL);
    GlobalFree(mine);  // the object kept its own copy
    ASSERT_EQ(obj->GetData(&text, &m), S_OK);
    ReleaseStgMedium(&m);

    IEnumFORMATETC* en = nullptr;
    EXPECT_EQ(obj->EnumFormatEtc(DATADIR_GET, &en), S_OK);
    ASSERT_NE(en, nullptr);
    en->Release();
    // A count of 0 shows that the references handed out by QueryInterface were all given back.
    EXPECT_EQ(obj->Release(), 0u);
}

TEST(Clipboard, AMoveReportedToTheDataObjectTellsTheMainWindow) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Lumora";  // the main window's class name, string 192
    RegisterClassA(&wc);
    int notices = 0;
    HWND main = CreateWindowExA(0, "Lumora", "main", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, wc.hInstance,
                                nullptr);
    // The counter has to be in place before the first SetData, because MainProc follows this
    // pointer without checking it.
    SetWindowLongPtrA(main, GWLP_USERDATA, (LONG_PTR)&notices);
    CFileDataObject* obj = new CFileDataObject();
    UINT performed = RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT);
    FORMATETC eff = {(CLIPFORMAT)performed, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC drop = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    DWORD copy = DROPEFFECT_COPY, move = DROPEFFECT_MOVE;
    STGMEDIUM in = {};
    in.tymed = TYMED_HGLOBAL;
    // a copy is only stored
    in.hGlobal = Block(&copy, sizeof copy);
    EXPECT_EQ(obj->SetData(&eff, &in, FALSE), S_OK);
    GlobalFree(in.hGlobal);
    STGMEDIUM m = {};
    ASSERT_EQ(obj->GetData(&eff, &m), S_OK);
    EXPECT_EQ(*(DWORD*)GlobalLock(m.hGlobal), (DWORD)DROPEFFECT_COPY);
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
    EXPECT_EQ(notices, 0);
    // a move of stored files is told, not stored
    DROPFILES df = {};
    df.pFiles = sizeof df;
    // The path takes 8 characters and its null; the 7 zero bytes left of the 16 supply the second
    // null that ends a DROPFILES list. The zeroed fWide marks the path as ANSI.
    char files[sizeof df + 16] = {};
    memcpy(files, &df, sizeof df);
    memcpy(files + sizeof df, "C:\\a.jpg\0", 9);
    in.hGlobal = Block(files, sizeof files);
    // The file list goes in before the effect, since the notice is about a move of files the
    // object already holds.
    EXPECT_EQ(obj->SetData(&drop, &in, FALSE), S_OK);
    GlobalFree(in.hGlobal);
    in.hGlobal = Block(&move, sizeof move);
    EXPECT_EQ(obj->SetData(&eff, &in, FALSE), S_OK);
    GlobalFree(in.hGlobal);
    // This test runs no message loop, so the notice must reach the window within the SetData call;
    // a posted one would not be counted.
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(obj->GetData(&eff, &m), S_OK);
    EXPECT_EQ(*(DWORD*)GlobalLock(m.hGlobal), (DWORD)DROPEFFECT_COPY) << "the move was not stored";
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
    obj->Release();
    // The window goes before its class, which can't be unregistered while a window of it exists.
    DestroyWindow(main);
    UnregisterClassA("Lumora", wc.hInstance);
}

TEST(Clipboard, PutTextLeavesTheCallersBlockAlone) {
    EmptyTheClipboard();
    const char text[] = "The licence text, line one.\r\nLine two.";
    HGLOBAL block = Block(text, sizeof text);
    CFileClipboard clipboard;
    EXPECT_EQ(clipboard.m_PreferredDropEffect, RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT));
    EXPECT_EQ(clipboard.PutText(nullptr, block), 1);
    EXPECT_EQ(ClipboardText(), text);
    // A freed block has size 0, so this shows the handle is still good; GlobalFree below returns
    // null on success.
    EXPECT_GE(GlobalSize(block), sizeof text);
    EXPECT_EQ(GlobalFree(block), nullptr);
    // Read again after the caller's block is freed, which shows that the clipboard holds a copy of
    // its own.
    EXPECT_EQ(ClipboardText(), text);
    EXPECT_EQ(clipboard.PutText(nullptr, nullptr), 0);
}

}  // namespace
