// The message box and the small dialogs, driven as a user would.
#include <set>

#include "AboutDialogs.h"
#include "DialogTestSupport.h"
#include "SmallDialogs.h"
#include "TestTemp.h"
#include "WarningDlg.h"

namespace {

// The initializer runs before main, so googletest knows the environment by the time any test
// starts. The framework takes ownership of the object and deletes it; the pointer kept here is
// only a way to make the call at namespace scope.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

// Paired by index with kButtonResult: a click on kButtons[i] must make RunModal return
// kButtonResult[i]. For example "butn_No" is index 2 and answers 3. Keep both arrays the same
// length and in the same order.
const char* const kButtons[] = {"butn_Yes", "butn_Yes1", "butn_No", "butn_No1", "butn_Yes2"};
const int kButtonResult[] = {1, 2, 3, 0, 0};

// One row per layout: which buttons and lines show.
struct LayoutCase {
    // Also used as an index into heights[4] in the layout test, so a new row outside 0 to 3 needs
    // a larger array there.
    int Layout;
    std::set<std::string> Shown;
    bool Line1, Line2;
};
const LayoutCase kLayouts[] = {
    {0, {"butn_Yes2"}, false, true},
    {1, {"butn_Yes", "butn_No", "butn_No1"}, true, true},
    {2, {"butn_Yes2"}, true, false},
    {3, {"butn_Yes", "butn_Yes1", "butn_No", "butn_No1"}, true, true},
};
// The parts that FitOf measures as the box's text, next to "cata_buttons" as its button area.
const std::vector<const char*> kBoxText = {"view_icon", "view_21", "view_22"};

// Run shows one box, has a callback answer it and returns what RunModal returned. Each test gets
// fresh owner windows, and Run checks after every box that they are back in their starting state.
// The rename and new folder fixtures derive from this one for the same owners_.
class MessageBoxTest : public ::testing::Test {
protected:
    // Runs a box of `layout` and lets `act` answer it.
    int Run(int layout, std::function<void(HWND)> act, bool* found = nullptr) {
        CWarningDlg box(owners_.Main(), 43, layout);
        box.SetMessage(1, "The first line of the message.");
        box.SetMessage(2, "The second line of the message.");
        bool seen = false;
        int result = (int)RunDriven([&] { return (intptr_t)box.RunModal(); }, "warning.wui",
                                    [&](HWND dialog) {
                                        // Sampled before act, because act usually closes the box,
                                        // and by the time RunModal has returned the owners must be
                                        // as at the start again.
                                        disabledWhileOpen_ = owners_.AllDisabled();
                                        act(dialog);
                                    },
                                    &seen);
        // Callers that leave out `found` are not told when the callback never ran, so they have to
        // notice it through their own values.
        if (found) *found = seen;
        // EXPECT and not ASSERT: a fatal googletest assertion returns without a value, which does
        // not compile in a function that returns int.
        EXPECT_TRUE(owners_.AsAtStart()) << "layout " << layout;
        return result;
    }
    OwnerWindows owners_;
    bool disabledWhileOpen_ = false;
};

TEST_F(MessageBoxTest, EachLayoutShowsItsButtonsAndLinesInABoxOfTheirSize) {
    int heights[4] = {};
    for (const LayoutCase& c : kLayouts) {
        std::set<std::string> shown;
        bool line1 = false, line2 = false;
        std::string text1, title;
        FormFit fit;
        bool found = false;
        int result = Run(c.Layout,
                         [&](HWND dialog) {
                             for (const char* b : kButtons) {
                                 // Two independent answers for the same button, one from VisibleIn
                                 // and one from SeenIn. They must agree, and only a button that
                                 // SeenIn reports as 1 counts as shown.
                                 int engine = VisibleIn(dialog, b), screen = SeenIn(dialog, b);
                                 EXPECT_EQ(engine, screen) << b << ", layout " << c.Layout;
                                 if (screen == 1) shown.insert(b);
                             }
                             line1 = VisibleIn(dialog, "view_21") == 1;
                             line2 = VisibleIn(dialog, "view_22") == 1;
                             text1 = TextOf(dialog, "view_21");
                             char t[64];
                             GetWindowTextA(dialog, t, sizeof t);
                             title = t;
                             // The measurements and the picture need a live window, so they come
                             // before the close message.
                             fit = FitOf(dialog, "cata_buttons", kBoxText);
                             SaveArtifact(dialog, "warning_layout" + std::to_string(c.Layout));
                             // Posted, not sent, so the callback can return without waiting for
                             // the box to close.
                             PostMessageA(dialog, WM_CLOSE, 0, 0);
                         },
                         &found);
        // Without a driven box the values below would still be their initial ones, and the
        // comparisons would report misleading differences.
        ASSERT_TRUE(found) << "layout " << c.Layout;
        EXPECT_EQ(result, 0) << "the close box answers cancel";
        EXPECT_EQ(shown, c.Shown) << "layout " << c.Layout;
        EXPECT_EQ(line1, c.Line1) << "layout " << c.Layout;
        EXPECT_EQ(line2, c.Line2) << "layout " << c.Layout;
        EXPECT_EQ(text1, "The first line of the message.");
        EXPECT_EQ(title, "Lumora");
        ExpectSnug(fit, "layout " + std::to_string(c.Layout));
        heights[c.Layout] = fit.ClientH;
        EXPECT_TRUE(disabledWhileOpen_);
    }
    // the one-line layouts use a smaller box
    EXPECT_LT(heights[0], heights[1]);
    // Layouts 0 and 2 show one line of text, 1 and 3 show both, so each pair compares a one-line
    // height with a two-line height.
    EXPECT_LT(heights[2], heights[3]);
}

TEST_F(MessageBoxTest, LongLinesWrapInsideTheBox) {
    CWarningDlg box(owners_.Main(), 43, 1);
    std::string first, second;
    // 12 times 31 characters makes 372, more than the 259 a line keeps, so the box shows a cut
    // text of full length. The second line is 6 times 24, or 144 characters, and fits whole.
    for (int i = 0; i < 12; ++i) first += "The first line goes on and on. ";
    for (int i = 0; i < 6; ++i) second += "So does the second one. ";
    box.SetMessage(1, first.c_str());
    box.SetMessage(2, second.c_str());
    FormFit fit;
    RECT line1 = {}, line2 = {};
    RunDriven([&] { return (intptr_t)box.RunModal(); }, "warning.wui", [&](HWND d) {
        fit = FitOf(d, "cata_buttons", kBoxText);
        // The engine's objects are looked up on the thread that owns the dialog. Both rectangles
        // are read in one call, so they describe the same state of the layout.
        OnGuiThread(d, [&]() -> intptr_t {
            line1 = SurfaceRectOf(KroAutoFindInWindow(d, "view_21"));
            line2 = SurfaceRectOf(KroAutoFindInWindow(d, "view_22"));
            return 0;
        });
        SaveArtifact(d, "warning_long");
        PostMessageA(d, WM_CLOSE, 0, 0);
    });
    ExpectSnug(fit, "long lines");
    // The first line must be taller than 39 units; text that failed to wrap would stay below that.
    EXPECT_GT(line1.bottom - line1.top, 3 * 13) << "several lines";
    // The second text may start where the first one ends but not above it, so a wrapped first line
    // has to push the second down.
    EXPECT_LE(line1.bottom, line2.top);
    EXPECT_LE(line2.right, fit.ClientW);
}

TEST_F(MessageBoxTest, EachButtonEnterEscAndCloseAnswer) {
    for (const LayoutCase& c : kLayouts) {
        for (int i = 0; i < 5; ++i) {
            // Only buttons the layout shows are clicked. Layout 0 therefore runs just i = 4,
            // "butn_Yes2", and expects 0.
            if (!c.Shown.count(kButtons[i])) continue;
            int clicked = 0;
            int result = Run(c.Layout, [&](HWND dialog) { clicked = ClickIn(dialog, kButtons[i]); });
            // Shows that the click reached the button; otherwise an expected result of 0 could
            // come from a box that ended in another way.
            EXPECT_EQ(clicked, 1) << kButtons[i];
            EXPECT_EQ(result, kButtonResult[i]) << "layout " << c.Layout << " " << kButtons[i];
        }
        // Enter answers 1 in all four layouts, even in 0 and 2, where a click on the single button
        // answers 0.
        EXPECT_EQ(Run(c.Layout, [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }), 1)
            << "Enter, layout " << c.Layout;
        EXPECT_EQ(Run(c.Layout, [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }), 0)
            << "Esc, layout " << c.Layout;
        EXPECT_EQ(Run(c.Layout, [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }), 0) << "close, layout " << c.Layout;
    }
}

TEST_F(MessageBoxTest, ShowLastErrorShowsTheSystemsText) {
    char expected[512] = "";
    // The expected text comes from the system at run time, so the test holds in any system
    // language. IGNORE_INSERTS leaves sequences such as %1 alone, which matters because no
    // arguments are passed.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected, sizeof expected, nullptr);
    ASSERT_NE(expected[0], 0);
    std::string line, title;
    int result = (int)RunDriven([] {
        // The last error belongs to a thread and is easily overwritten by other calls, so it is
        // set on the thread that runs ShowLastError, directly before it.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return (intptr_t)ShowLastError();
    }, "warning.wui", [&](HWND dialog) {
        line = TextOf(dialog, "view_21");
        char t[128] = "";
        GetWindowTextA(dialog, t, sizeof t);
        title = t;
        ClickIn(dialog, "butn_Yes2");   // the plain message's OK
    });
    // The message line holds at most 259 characters. A shorter system text passes through substr
    // unchanged.
    EXPECT_EQ(line, std::string(expected).substr(0, 259));
    EXPECT_EQ(title, GetResString(38));
    EXPECT_EQ(result, 0);
}

TEST_F(MessageBoxTest, LongLinesAreCut) {
    // The box is never run here, so it needs no owner; only the stored text is checked.
    CWarningDlg box(nullptr, 43, 2);
    std::string longText(400, 'x');
    box.SetMessage(1, longText.c_str());
    // The number 7 is stored as the second line: SetMessage does not reject a number beyond 2.
    box.SetMessage(7, "second");
    // 400 characters go in and 259 remain, followed by the terminator.
    EXPECT_EQ(strlen(box.m_Line1), 259u);
    EXPECT_STREQ(box.m_Line2, "second");
    // A null text empties the line instead of keeping the old one.
    box.SetMessage(1, nullptr);
    EXPECT_STREQ(box.m_Line1, "");
}

TEST_F(MessageBoxTest, ABoxThatCannotBeShownNeverAnswersYes) {
    // With the resource module freed, every dialog below has to fail to open. Each must then
    // report its cancel value, so that a failure is not taken for consent to delete, rename or
    // create something.
    g_ResourceModule.Free();
    CWarningDlg box(owners_.Main(), 43, 3);
    int result = box.RunModal();
    CDelFilesDlg del(owners_.Main(), 1);
    int delResult = del.RunModal();
    CRenameFileDlg rename(owners_.Main());
    int renameResult = rename.RunModal();
    CNewFolderDlg folder(owners_.Main(), "C:\\");
    int folderResult = folder.RunModal();
    CMonitorNoticeDlg monitor(owners_.Main());
    int monitorResult = monitor.RunModal();
    // Loaded again before the first check, because later tests in this process need the resources.
    g_ResourceModule.Load();
    // The message box has its own cancel value; the other four dialogs use 2.
    EXPECT_EQ(result, WARNING_CANCEL);
    EXPECT_EQ(delResult, 2);
    EXPECT_EQ(renameResult, 2);
    EXPECT_EQ(folderResult, 2);
    EXPECT_EQ(monitorResult, 2);
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(MessageBoxTest, WithoutItsFormEnterDoesNotAnswerYes) {
    HiddenForm hidden("warning.wui");
    // If the form could not be moved away, the box would open normally and Enter would rightly
    // answer 1, so the test stops here.
    ASSERT_TRUE(hidden.Moved());
    CWarningDlg box(owners_.Main(), 43, 3);
    HWND seen = nullptr;
    // The window is found through box.m_hWnd, not through the form name that RunDriven is given in
    // the other tests. RunModal blocks this thread, so the key has to come from a second one.
    std::thread driver([&] {
        WaitFor([&] { return box.m_hWnd && IsWindowVisible(box.m_hWnd); });
        seen = box.m_hWnd;
        if (seen) PostMessageA(seen, WM_KEYDOWN, VK_RETURN, 0);
    });
    int result = box.RunModal();
    // The join comes before `seen` is read, so the driver's write is complete and visible. It also
    // has to happen before the ASSERT, since destroying a joinable std::thread ends the program.
    driver.join();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(result, WARNING_CANCEL);
    EXPECT_TRUE(owners_.AsAtStart());
}

// ---- the look ----

int CALLBACK CountFaces(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM count) {
    // The LPARAM carries the address of the caller's int.
    ++*(int*)count;
    // A nonzero value continues the enumeration; 0 would stop it after the first font.
    return 1;
}

// Wine's own fonts are in the prefix: the forms' face and the glyphs of the
// caption buttons (without Marlett they show as "0 1 r").
TEST(Look, TheFormsFaceAndTheCaptionGlyphsAreThere) {
    HDC dc = GetDC(nullptr);
    for (const char* face : {"Tahoma", "Marlett"}) {
        LOGFONTA lf = {};
        // With DEFAULT_CHARSET the enumeration filters by face name only and reports the face in
        // each character set it has.
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
        int count = 0;
        EnumFontFamiliesExA(dc, &lf, CountFaces, (LPARAM)&count, 0);
        EXPECT_GT(count, 0) << face;
        // CreateFontA also succeeds for a face that is not installed, because GDI picks a
        // substitute. A negative height asks for a character height of 11 units rather than a cell
        // height.
        HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        HGDIOBJ old = SelectObject(dc, font);
        char used[LF_FACESIZE] = "";
        // Returns the face that was really selected, so a substitute shows up as a different name.
        GetTextFaceA(dc, sizeof used, used);
        // The old font goes back first, since a font must not be deleted while it is selected into
        // a device context.
        SelectObject(dc, old);
        DeleteObject(font);
        EXPECT_STREQ(used, face);
    }
    ReleaseDC(nullptr, dc);
    NONCLIENTMETRICSA metrics = {};
    // The call uses this size to recognise the structure and fails without it.
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_STREQ(metrics.lfCaptionFont.lfFaceName, "Tahoma");
}

// ---- delete confirmation and monitor notice ----

TEST_F(MessageBoxTest, DeleteConfirmationModesAndAnswers) {
    struct ModeCase {
        int Mode;
        // True when view_1, with the form's own text, is shown. The other modes hide it and put a
        // resource string into view_2.
        bool FormText;
    } modes[] = {{0, true}, {1, false}, {2, false}};
    std::string texts[3];
    FormFit fits[3];
    // texts[0] stays empty on purpose: in mode 0 view_2 must have no text. Mode 1 expects string
    // 29 and mode 2 string 28.
    texts[1] = GetResString(29);
    texts[2] = GetResString(28);
    for (int m = 0; m < 3; ++m) {
        CDelFilesDlg dlg(owners_.Main(), modes[m].Mode);
        // -2 is neither of the expected values 0 and 1, so a callback that never ran fails the
        // check.
        int view1 = -2;
        std::string view2, title;
        int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "DelFiles.Wui", [&](HWND d) {
            view1 = VisibleIn(d, "view_1");
            view2 = TextOf(d, "view_2");
            fits[m] = FitOf(d, "cata_buttons", {"view_icon", "view_1", "view_2"});
            char t[64];
            GetWindowTextA(d, t, sizeof t);
            title = t;
            SaveArtifact(d, "delfiles_mode" + std::to_string(m));
            ClickIn(d, "butn_1");
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(view1, modes[m].FormText ? 1 : 0) << "mode " << m;
        EXPECT_EQ(view2, texts[m]) << "mode " << m;
        EXPECT_EQ(title, GetResString(27));
        ExpectSnug(fits[m], "mode " + std::to_string(m));
    }
    // "butn_1" is covered by the loop above. Here Enter must equal that button with 1, while
    // "butn_2", Esc and the close box all give 2.
    struct Answer {
        std::function<void(HWND)> Act;
        int Result;
    } answers[] = {
        {[](HWND d) { ClickIn(d, "butn_2"); }, 2},
        {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }, 1},
        {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }, 2},
        {[](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, 2},
    };
    for (const Answer& a : answers) {
        CDelFilesDlg dlg(owners_.Main(), 1);
        EXPECT_EQ(RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "DelFiles.Wui", a.Act), a.Result);
    }
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(MessageBoxTest, MonitorNoticeAnswers) {
    FormFit fit;
    std::string notice;
    // The two start values differ, so the comparison at the end cannot pass when nothing was
    // measured.
    int headLeft = -1, textLeft = -2;
    struct Answer {
        std::function<void(HWND)> Act;
        int Result;
    } answers[] = {
        {[&](HWND d) {
             // Only the first answer measures the dialog; its results are checked after the loop,
             // so this row has to stay in the table.
             fit = FitOf(d, "cata_buttons", {"view_icon", "view_1", "view_2"});
             notice = TextOf(d, "view_2");
             headLeft = InkLeftIn(d, "view_1");
             textLeft = InkLeftIn(d, "view_2");
             SaveArtifact(d, "monitor");
             ClickIn(d, "Btn_MonitoVerificaton");
         },
         1},
        {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }, 1},
        {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }, 2},
        {[](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, 2},
    };
    for (const Answer& a : answers) {
        CMonitorNoticeDlg dlg(owners_.Main());
        std::string title;
        int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "Monitor.wui", [&](HWND d) {
            // The title is read before a.Act, which closes the dialog.
            char t[64];
            GetWindowTextA(d, t, sizeof t);
            title = t;
            a.Act(d);
        });
        EXPECT_EQ(result, a.Result);
        EXPECT_EQ(title, GetResString(58));
    }
    ExpectSnug(fit, "monitor notice");
    // The form is UTF-8: the engine gives its texts in the ANSI code page.
    EXPECT_NE(notice.find("120 cd/m\xB2 "), std::string::npos) << notice;
    // "Check ..." and "Colours ...": the same letter starts both lines.
    EXPECT_GT(headLeft, 0);
    EXPECT_EQ(headLeft, textLeft) << "the heading starts where the text below it does";
}

// ---- rename ----

struct RenameCase {
    // Typed without an extension; the dialog adds that of the current name.
    const char* Typed;
    bool Accepted;
    bool Asks;            // the owner is asked whether the name is used
    const char* NewName;  // when accepted
};

// Adds the list of names in use and the record of names asked about. Both are reached through
// static functions of OwnerWindows and outlive a test, so SetUp resets them.
class RenameTest : public MessageBoxTest {
protected:
    void SetUp() override {
        OwnerWindows::Taken() = {"Taken.JPG"};
        OwnerWindows::Asked().clear();
    }
    // Types `typed` and presses OK. An error box is answered and recorded;
    // the dialog is then cancelled.
    int Rename(const char* typed, std::string& errorText, bool& stillOpen, DWORD& selection, int& textLength) {
        CRenameFileDlg dlg(owners_.Main());
        dlg.SetCurrentName("IMG_0001.JPG");
        errorText.clear();
        stillOpen = false;
        int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "NewFolder.Wui", [&](HWND d) {
            KroAutoSetEditText(KroAutoFindInWindow(d, "sedt_1"), typed);
            // Posted, because a refused name opens a modal error box, and a click that waited for
            // its handler would not return until that box was answered.
            PostClickIn(d, "butn_1");
            HWND box = KroAutoWaitWindow("warning.wui", 1500);
            // No error box within 1.5 seconds means the name was accepted. The dialog then ends by
            // itself with 1, and the output values keep their initial state.
            if (!box) return;
            errorText = TextOf(box, "view_21");
            errorFit_ = FitOf(box, "cata_buttons", kBoxText);
            SaveArtifact(box, "rename_error");
            ClickIn(box, "butn_Yes2");
            KroAutoWaitWindowGone(box, 5000);
            // Leaves the dialog a moment to react after the error box has gone, before its state
            // is read.
            Sleep(100);
            stillOpen = IsWindow(d) && IsWindowVisible(d);
            // The engine object is asked for its window handle on the dialog's thread. The
            // messages to that handle can then be sent from here.
            HWND edit = (HWND)OnGuiThread(d, [&] {
                KROOBJ e = KroAutoFindInWindow(d, "sedt_1");
                return (intptr_t)KroCall(e, KRO_EDIT_GET_HWND);
            });
            // With null pointers EM_GETSEL returns the start in the low word and the end in the
            // high word.
            selection = (DWORD)SendMessageA(edit, EM_GETSEL, 0, 0);
            textLength = GetWindowTextLengthA(edit);
            // The dialog is still open after the error, so cancelling it is what makes a refused
            // name return 2.
            ClickIn(d, "butn_2");
        });
        // Copied here because dlg goes out of scope with this function.
        newName_ = dlg.m_NewName;
        return result;
    }
    std::string newName_;
    FormFit errorFit_;
};

TEST_F(RenameTest, NamesAreCheckedAsTheyShouldBe) {
    // Names with bad characters, and those with nothing before the dot, are refused without asking
    // the owner. "Taken" gets further: the owner is asked about "Taken.JPG" and it is in use.
    // "TAKEN" fails the same way, so letter case does not matter. All refusals show the same
    // string 53.
    const RenameCase cases[] = {
        {"IMG_0001", true, false, "IMG_0001.JPG"},  // the same name: no question
        {"img_0001", true, false, "img_0001.JPG"},  // letter case only: the file itself
        {"Holiday", true, true, "Holiday.JPG"},     // keeps the extension
        {"", false, false, nullptr},
        {".x", false, false, nullptr},
        {"a?b", false, false, nullptr},
        {"a:b", false, false, nullptr},
        {"Taken", false, true, nullptr},
        {"TAKEN", false, true, nullptr},
    };
    std::string nameError = GetResString(53);
    for (const RenameCase& c : cases) {
        // The record grows with each question, and the check below wants exactly one for this
        // case.
        OwnerWindows::Asked().clear();
        std::string error;
        bool stillOpen = false;
        DWORD sel = 0;
        int len = -1;
        int result = Rename(c.Typed, error, stillOpen, sel, len);
        if (c.Accepted) {
            EXPECT_EQ(result, 1) << c.Typed;
            EXPECT_EQ(error, "") << c.Typed;
            EXPECT_EQ(newName_, c.NewName) << c.Typed;
        } else {
            EXPECT_EQ(result, 2) << c.Typed;
            EXPECT_EQ(error, nameError) << c.Typed;
            EXPECT_TRUE(stillOpen) << c.Typed;
            ExpectSnug(errorFit_, std::string("the error box for ") + c.Typed);
            EXPECT_EQ(LOWORD(sel), 0) << c.Typed;
            // For "Taken" this means a selection from 0 to 5, so the next key typed replaces the
            // refused name.
            EXPECT_EQ((int)HIWORD(sel), len) << "the whole name is selected: " << c.Typed;
        }
        if (c.Asks) {
            // Fatal, because the next line reads element 0.
            ASSERT_EQ(OwnerWindows::Asked().size(), 1u) << c.Typed;
            EXPECT_EQ(OwnerWindows::Asked()[0], std::string(c.Typed) + ".JPG");
        } else {
            EXPECT_TRUE(OwnerWindows::Asked().empty()) << c.Typed;
        }
        EXPECT_TRUE(owners_.AsAtStart()) << c.Typed;
    }
}

TEST_F(RenameTest, ShowsTheCurrentNameLimitsTheLengthAndTakesEnter) {
    CRenameFileDlg dlg(owners_.Main());
    dlg.SetCurrentName("IMG_0001.JPG");
    // Set before RunModal; the edit control must then report the same 12 through EM_GETLIMITTEXT.
    dlg.SetMaxLength(12);
    std::string edit, current, title;
    int label = -2, limit = 0;
    FormFit fit;
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "NewFolder.Wui", [&](HWND d) {
        edit = TextOf(d, "sedt_1");
        current = TextOf(d, "view_3");
        label = VisibleIn(d, "view_1");
        char t[64];
        GetWindowTextA(d, t, sizeof t);
        title = t;
        limit = (int)OnGuiThread(d, [&] {
            HWND e = (HWND)KroCall(KroAutoFindInWindow(d, "sedt_1"), KRO_EDIT_GET_HWND);
            return (intptr_t)SendMessageA(e, EM_GETLIMITTEXT, 0, 0);
        });
        fit = FitOf(d, "cata_buttons", {"view_3", "cata_name"});
        SaveArtifact(d, "rename");
        KroAutoSetEditText(KroAutoFindInWindow(d, "sedt_1"), "Beach");
        PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(result, 1);
    // The edit field starts without the extension, while view_3 shows the full name. "Beach" then
    // comes back as "Beach.JPG".
    EXPECT_EQ(edit, "IMG_0001");
    EXPECT_EQ(current, "IMG_0001.JPG");
    EXPECT_EQ(label, 0);
    EXPECT_EQ(limit, 12);
    EXPECT_EQ(title, GetResString(76));
    EXPECT_STREQ(dlg.m_NewName, "Beach.JPG");
    ExpectSnug(fit, "rename");
}

// ---- new folder ----

class NewFolderTest : public MessageBoxTest {
protected:
    TempFolder temp_;
    int FolderCount() {
        int n = 0;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((temp_.Path() + "\\*").c_str(), &fd);
        // A folder that cannot be searched also counts as 0.
        if (h == INVALID_HANDLE_VALUE) return 0;
        do {
            // Windows lists these two entries even in an empty folder, which would otherwise count
            // as 2.
            if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, "..")) n++;
        } while (FindNextFileA(h, &fd));
        FindClose(h);
        return n;
    }
};

TEST_F(NewFolderTest, OkWaitsForANameAndEnterDoesNothingMeanwhile) {
    CNewFolderDlg dlg(owners_.Main(), temp_.Path().c_str());
    // Starts at -2 so that a state never read matches neither 0 nor 1.
    int okAtStart = -2, okTyped = -2, okCleared = -2;
    bool openAfterEnter = false;
    std::string title, shown;
    FormFit fit;
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "NewFolder.Wui", [&](HWND d) {
        char t[64];
        GetWindowTextA(d, t, sizeof t);
        title = t;
        shown = TextOf(d, "view_3");
        okAtStart = EnabledIn(d, "butn_1");
        PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0);
        // The key was only posted. The wait gives the dialog time to handle it, so a dialog that
        // wrongly closed is noticed.
        Sleep(300);
        openAfterEnter = IsWindow(d) && IsWindowVisible(d);
        KroAutoSetEditText(KroAutoFindInWindow(d, "sedt_1"), "a");
        okTyped = EnabledIn(d, "butn_1");
        // Clearing the field must disable OK again, not just leave it as the last typed name set
        // it.
        KroAutoSetEditText(KroAutoFindInWindow(d, "sedt_1"), "");
        okCleared = EnabledIn(d, "butn_1");
        KroAutoSetEditText(KroAutoFindInWindow(d, "sedt_1"), "Holiday");
        fit = FitOf(d, "cata_buttons", {"view_3", "cata_name"});
        SaveArtifact(d, "newfolder");
        PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(okAtStart, 0);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(okTyped, 1);
    EXPECT_EQ(okCleared, 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(title, GetResString(202));
    EXPECT_EQ(shown, temp_.Path());
    EXPECT_EQ(std::string(dlg.m_FolderPath), temp_.Path() + "\\Holiday");
    char name[260];
    // The count includes the terminator: "Holiday" has 7 characters, so 8 is returned.
    EXPECT_EQ(dlg.GetFolderName(name), 8);
    EXPECT_STREQ(name, "Holiday");
    EXPECT_EQ(FolderCount(), 0) << "the dialog itself creates nothing";
    EXPECT_TRUE(owners_.AsAtStart());
    ExpectSnug(fit, "new folder");
}

TEST_F(NewFolderTest, NamesThatCannotBeFoldersAreRefusedBeforeAnythingIsMade) {
    // "a..b" is refused although "a.b" is a good name. A trailing dot or space is refused because
    // Windows normally strips it, and the folder would get another name than the one typed.
    const char* bad[] = {"..", "a..b", ".", "a\\b", "a/b", "c:d", "x*", "why?", "name.", "name ", "<x>", "a|b"};
    std::string folderError = GetResString(300);
    for (const char* name : bad) {
        CNewFolderDlg dlg(owners_.Main(), temp_.Path().c_str());
        std::string error;
        bool stillOpen = false;
        int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "NewFolder.Wui", [&](HWND d) {
            KroAutoSetEditText(KroAutoFindInWindow(d, "sedt_1"), name);
            PostClickIn(d, "butn_1");
            HWND box = KroAutoWaitWindow("warning.wui", 3000);
            if (!box) return;
            error = TextOf(box, "view_21");
            ClickIn(box, "butn_Yes2");
            KroAutoWaitWindowGone(box, 5000);
            Sleep(100);
            stillOpen = IsWindow(d) && IsWindowVisible(d);
            ClickIn(d, "butn_2");
        });
        EXPECT_EQ(result, 2) << name;
        EXPECT_EQ(error, folderError) << name;
        EXPECT_TRUE(stillOpen) << name;
        // A refused name must not be appended: the path is still the parent folder given to the
        // constructor.
        EXPECT_STREQ(dlg.m_FolderPath, temp_.Path().c_str()) << name;
    }
    EXPECT_EQ(FolderCount(), 0);
    for (const char* good : {"Holiday 2024", "a.b", "x-y_z"}) EXPECT_EQ(IsValidNewFolderName(good), 1) << good;
    // The same names go straight to the check, so the function and the dialog are held to the same
    // list.
    for (const char* name : bad) EXPECT_EQ(IsValidNewFolderName(name), 0) << name;
    EXPECT_EQ(IsValidNewFolderName(""), 0);
    EXPECT_EQ(IsValidNewFolderName(nullptr), 0);
}

TEST_F(NewFolderTest, CancelEscAndCloseLeaveNothing) {
    // The first two type a valid name before leaving, so the checks below show that cancelling
    // discards it.
    std::function<void(HWND)> acts[] = {
        [](HWND d) {
            KroAutoSetEditText(KroAutoFindInWindow(d, "sedt_1"), "Holiday");
            ClickIn(d, "butn_2");
        },
        [](HWND d) {
            KroAutoSetEditText(KroAutoFindInWindow(d, "sedt_1"), "Holiday");
            PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0);
        },
        [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); },
    };
    for (auto& act : acts) {
        CNewFolderDlg dlg(owners_.Main(), temp_.Path().c_str());
        EXPECT_EQ(RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "NewFolder.Wui", act), 2);
        // On cancel the path stays the bare parent folder, without "\\Holiday".
        EXPECT_STREQ(dlg.m_FolderPath, temp_.Path().c_str());
    }
    EXPECT_EQ(FolderCount(), 0);
    EXPECT_TRUE(owners_.AsAtStart());
}

// ---- without version information ----

TEST_F(MessageBoxTest, WithoutVersionInformationTheFormsOwnTextStays) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Filled beforehand so the check shows that a failed call empties the buffer instead of
    // leaving it alone.
    char text[64] = "x";
    EXPECT_EQ(FormatVersionText(path, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    CAboutDlg about(owners_.Main());
    std::string shown;
    RunDriven([&] { return (intptr_t)about.RunModal(); }, "about.wui", [&](HWND d) {
        shown = TextOf(d, "view");
        ClickIn(d, "Butn_ok");
    });
    // The form is loaded a second time, without the dialog, to get the text it has by itself for
    // comparison.
    KROOBJ form = LoadUiFile("about.wui");
    ASSERT_NE(form, 0u);
    char own[64] = "";
    KROOBJ view = (KROOBJ)KroCall((KROOBJ)KroCall(form, KRO_GET_DOCUMENT_ROOT), KRO_FIND_CHILD, 1, (intptr_t)"view");
    // The text is copied out before the form is released, since `view` was found inside that form.
    KroCall(view, KRO_GET_TEXT, sizeof own, (intptr_t)own);
    Kro0Release(form);
    // With no version to show, the dialog must leave the form's text in place and not blank it.
    EXPECT_EQ(shown, own);
}

}  // namespace
