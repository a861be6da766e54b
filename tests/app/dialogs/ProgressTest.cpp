// The progress dialogs: jobs that end, cancel, forms that fail, workers
// that report while the GUI thread waits, and batches stepped on the GUI
// thread.
#include "DialogTestSupport.h"
#include "ModalHook.h"
#include "ProgressDlg.h"

#include "ImageFileOps.h"
#include "ImageObject.h"
#include "ModelStrings.h"
#include "Viewpane.h"
#include "kroFileIO.h"

namespace {

// The album area shows real pictures: the image view, the program's image
// class and the image I/O, after the dialogs' own set-up.
class AlbumEnvironment : public ::testing::Environment {
public:
    // An ASSERT that fails leaves SetUp at once, so the steps after it do not run on a half-made
    // set-up.
    void SetUp() override {
        ASSERT_TRUE(ViewpaneInit());
        ASSERT_EQ(1, RegisterImageClass());
        kroIOInit();
        SetModelStringSource(GetResString);
    }
    // Undoes SetUp in the opposite order: the string source, set last, goes first, and the image
    // view, set up first, goes last.
    void TearDown() override {
        SetModelStringSource(nullptr);
        kroIOUninit();
        UnregisterImageClass();
        ViewpaneUninit();
    }
};

// gtest sets environments up in the order they are added and tears them down in the opposite
// order, so DialogsEnvironment is ready before AlbumEnvironment starts and still there when it
// ends. gtest owns both objects; the pointers only make the registration run before main.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);
const auto* const kAlbumEnvironment = ::testing::AddGlobalTestEnvironment(new AlbumEnvironment);

// A background job: counts up, reports each step to the dialog and ends it.
struct Job {
    // Must be set before the dialog runs, because the worker uses it without a check. The dialog
    // takes the job in its constructor, so the tests fill this in right after constructing it.
    CProgressDlg* Dialog = nullptr;
    int Steps = 20;
    int DelayMs = 5;
    bool ReportText = false;
    bool HoldAtEnd = false;          // waits for Release before it ends
    int GraceMs = 0;                 // after a stop, before the end
    int Wrap = 0;                    // positions run 1..Wrap again and again
    // The atomic members are shared between the worker, the thread that runs the dialog and the
    // test's driver or watchdog. The plain settings above them are written before the worker is
    // created and only read after that.
    std::atomic<bool> Stop{false};
    std::atomic<bool> Release{false};
    std::atomic<int> Started{0};
    std::atomic<int> Cancels{0};
    // Stays -1 until the first SetPos has returned, so another value means that the worker got
    // past a report.
    std::atomic<int> LastPos{-1};
    int StartResult = 1;
    bool WaitInCancel = false;       // the cancel callback waits for the worker
    // Starts as WAIT_FAILED, so a cancel callback that did not wait cannot pass for one that saw
    // its worker end, which is WAIT_OBJECT_0.
    DWORD WaitResult = 0xFFFFFFFF;
    DWORD WaitMs = 0;
    // Owned by the job: StartProc fills it in and the destructor closes it. Null means that no
    // worker was created.
    HANDLE Thread = nullptr;

    // Sets both flags, because the worker may be in its loop or in the hold at the end, and waits
    // for the thread, which reads this object until Run returns. A job without a thread has
    // nothing to do here.
    ~Job() {
        if (Thread) {
            Stop = true;
            Release = true;
            WaitForSingleObject(Thread, 10000);
            CloseHandle(Thread);
        }
    }
    // The worker's body. Stop is looked at before each step, so after a request at most the
    // current step and its delay are finished. End is the worker's last use of the dialog and is
    // reached on both ways out of the loop.
    static DWORD WINAPI Run(void* p) {
        Job* j = (Job*)p;
        for (int i = 1; i <= j->Steps && !j->Stop; ++i) {
            // With Wrap 1000, step 1 gives 1, step 1000 gives 1000 and step 1001 gives 1 again, so
            // 0 is not reported. With Wrap 0 the position is simply the step number.
            int pos = j->Wrap ? (i - 1) % j->Wrap + 1 : i;
            j->Dialog->SetPos(pos);
            j->LastPos = pos;
            if (j->ReportText) {
                char text[32];
                snprintf(text, sizeof text, "Step %d", pos);
                j->Dialog->SetText(text);
            }
            Sleep((DWORD)j->DelayMs);
        }
        while (j->HoldAtEnd && !j->Release && !j->Stop) Sleep(5);
        // The grace period puts time between the request to stop and End, in which a test can see
        // whether the dialog stays open.
        if (j->Stop && j->GraceMs) Sleep((DWORD)j->GraceMs);
        // Passes 1 for a run that went through and 0 for a stopped one. The tests see these as the
        // dialog results 1 and 2.
        j->Dialog->End(!j->Stop);
        return 0;
    }
    // Counts the call before it can refuse, so Started tells that the dialog asked for the job,
    // not that a worker ran. The answer 0, for a refusal or a thread that could not be created,
    // means that there is no job to wait for.
    static int StartProc(void* p) {
        Job* j = (Job*)p;
        j->Started++;
        if (!j->StartResult) return 0;
        j->Thread = CreateThread(nullptr, 0, Run, j, 0, nullptr);
        return j->Thread != nullptr;
    }
    static void CancelProc(void* p) {
        Job* j = (Job*)p;
        j->Cancels++;
        // Has to come before the wait below: a worker with many steps left ends only when it sees
        // this flag, and the wait would otherwise run into its limit.
        j->Stop = true;
        if (j->WaitInCancel && j->Thread) {
            DWORD t0 = GetTickCount();
            // Blocks the thread that called back. If SetPos, SetText or End in the worker needed
            // that thread, neither side could go on; the 5 second limit turns this into
            // WAIT_TIMEOUT instead of a hang.
            j->WaitResult = WaitForSingleObject(j->Thread, 5000);
            j->WaitMs = GetTickCount() - t0;
        }
    }
};

class ProgressTest : public ::testing::Test {
protected:
    // Runs the dialog modally under RunDriven and hands its window to act. The state of the owner
    // windows is taken before act, since act may close the dialog and so enable them again.
    int Run(CProgressDlg& dlg, const char* form, std::function<void(HWND)> act, bool* found = nullptr) {
        return (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, form,
                              [&](HWND d) {
                                  disabledWhileOpen_ = owners_.AllDisabled();
                                  act(d);
                              },
                              found);
    }
    OwnerWindows owners_;
    bool disabledWhileOpen_ = false;
};

TEST_F(ProgressTest, AJobThatEndsClosesTheDialog) {
    Job job;
    // 40 steps of 10 ms move the bar for about 0.4 seconds, and the hold then keeps the dialog up
    // at 40 until the driver has read everything.
    job.Steps = 40;
    job.DelayMs = 10;
    job.HoldAtEnd = true;
    CProgressDlg dlg(owners_.Main(), 60, Job::StartProc, Job::CancelProc, &job, 0, 0, "Saving the image", 0, "", 0);
    job.Dialog = &dlg;
    dlg.SetRange(0, 40);
    std::string title, text;
    // These start values match none of the expected results, so a driver that did not run shows up
    // in the checks.
    int pos = -1, details = -2;
    bool found = false;
    FormFit fit;
    int result = Run(dlg, "Progressdlg.wui", [&](HWND d) {
        char t[64];
        GetWindowTextA(d, t, sizeof t);
        title = t;
        text = TextOf(d, "view_5");
        details = VisibleIn(d, "cata_view");
        // The bar is waited for, not read once, because the worker is still counting when the form
        // appears. It stays at 40 afterwards, as the worker is held.
        WaitFor([&] { return KroAutoGetScrollPos(KroAutoFindInWindow(d, "scrl_11")) == 40; });
        pos = KroAutoGetScrollPos(KroAutoFindInWindow(d, "scrl_11"));
        fit = FitOf(d, "cata_buttons", {"scrl_11", "view_6"});
        SaveArtifact(d, "progress");
        // Comes last: from here on the worker may call End, and the window may go while it is
        // being read.
        job.Release = true;
    }, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.Result(), 1);
    EXPECT_EQ(job.Started.load(), 1);
    EXPECT_EQ(job.Cancels.load(), 0);
    EXPECT_EQ(title, GetResString(60));
    EXPECT_EQ(text, "Saving the image");
    EXPECT_EQ(details, 0);
    EXPECT_EQ(pos, 40) << "the worker's positions reach the bar";
    ExpectSnug(fit, "without details");
    EXPECT_TRUE(disabledWhileOpen_);
    EXPECT_TRUE(owners_.AsAtStart());
}

// Runs the same job once for each way out. A cancel only asks: the callback sets Stop, and the
// dialog has to stay until the worker calls End. Enter counts as a cancel here.
TEST_F(ProgressTest, CancelEnterEscAndCloseAskTheJobToStopAndTheOwnerEndsIt) {
    std::function<void(HWND)> acts[] = {
        [](HWND d) { ClickIn(d, "butn_cancel"); },
        [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); },
        [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); },
        [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); },
    };
    const char* names[] = {"Cancel", "Enter", "Esc", "close box"};
    for (int i = 0; i < 4; ++i) {
        Job job;
        // 100000 steps of 2 ms last at least 200 seconds, so the job cannot end by itself before
        // the cancel arrives.
        job.Steps = 100000;
        job.DelayMs = 2;
        job.GraceMs = 400;
        CProgressDlg dlg(owners_.Main(), 60, Job::StartProc, Job::CancelProc, &job, 0, 0, "", 0, "", 0);
        job.Dialog = &dlg;
        bool openAfterCancel = false;
        int result = Run(dlg, "Progressdlg.wui", [&](HWND d) {
            acts[i](d);
            WaitFor([&] { return job.Cancels.load() > 0; }, 3000);
            // The worker still waits 400 ms after the stop, so 100 ms later the dialog must be
            // open. The grace has to stay clearly longer than this pause, or the check would see a
            // dialog that was rightly closed.
            Sleep(100);
            openAfterCancel = IsWindow(d) && IsWindowVisible(d);
        });
        EXPECT_EQ(job.Cancels.load(), 1) << names[i];
        EXPECT_TRUE(openAfterCancel) << names[i] << ": the dialog waits for the job";
        EXPECT_EQ(result, 2) << names[i];
        EXPECT_TRUE(owners_.AsAtStart()) << names[i];
    }
}

// With no cancel callback the job cannot be asked to stop, so Esc, Enter, the close message and
// the system command must all leave the dialog open. The end of the job is then the one way out,
// with the result 1.
TEST_F(ProgressTest, WithoutCancelCallbackOnlyTheJobEndsIt) {
    Job job;
    job.Steps = 5;
    job.HoldAtEnd = true;
    CProgressDlg dlg(owners_.Main(), 68, Job::StartProc, nullptr, &job, 1, 0, "Printing", 0, "Progressing.wui", 1);
    job.Dialog = &dlg;
    bool open = false;
    int details = -2, hasCancel = -2;
    UINT closeState = 0;
    FormFit fit;
    int result = Run(dlg, "Progressing.wui", [&](HWND d) {
        details = VisibleIn(d, "cata_view");
        hasCancel = KroAutoFindInWindow(d, "butn_cancel") != 0;
        closeState = GetMenuState(GetSystemMenu(d, FALSE), SC_CLOSE, MF_BYCOMMAND);
        fit = FitOf(d, "cata_view");
        SaveArtifact(d, "progress_print");
        PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(d, WM_CLOSE, 0, 0);
        PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
        // The four messages above are only posted. This pause gives the dialog time to handle
        // them, so that finding it open means something.
        Sleep(400);
        open = IsWindow(d) && IsWindowVisible(d);
        job.Release = true;
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(details, 1);
    EXPECT_EQ(hasCancel, 0);
    EXPECT_TRUE(closeState & MF_GRAYED);
    ExpectSnug(fit, "printing");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(owners_.AsAtStart());
}

// With no job there is no End to wait for, so the dialog must close on the cancel itself and
// answer 2.
TEST_F(ProgressTest, WithoutStartCallbackCancelClosesAtOnce) {
    CProgressDlg dlg(owners_.Main(), 60, nullptr, nullptr, nullptr, 0, 0, "", 0, "", 0);
    EXPECT_EQ(Run(dlg, "Progressdlg.wui", [](HWND d) { ClickIn(d, "butn_cancel"); }), 2);
    CProgressDlg enter(owners_.Main(), 60, nullptr, nullptr, nullptr, 0, 0, "", 0, "", 0);
    EXPECT_EQ(Run(enter, "Progressdlg.wui", [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }), 2)
        << "Enter never confirms";
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(ProgressTest, ADialogWhoseFormFailsStartsNoJobAndCanBeClosed) {
    Job job;
    CProgressDlg dlg(owners_.Main(), 68, Job::StartProc, nullptr, &job, 1, 0, "", 0, "test_no_such_progress.wui", 1);
    job.Dialog = &dlg;
    HWND seen = nullptr;
    bool disabled = false;
    // Run looks for a window by the name of its form, and here no such form exists. The driver
    // therefore watches dlg.m_hWnd and closes the window by message.
    std::thread driver([&] {
        WaitFor([&] { return dlg.m_hWnd && IsWindowVisible(dlg.m_hWnd); });
        seen = dlg.m_hWnd;
        disabled = owners_.AllDisabled();
        if (seen) PostMessageA(seen, WM_CLOSE, 0, 0);
    });
    int result = dlg.RunModal();
    // The driver writes seen and disabled, so they may be read only after the join.
    driver.join();
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(job.Started.load(), 0);
    EXPECT_TRUE(owners_.AsAtStart());
}

// Needs no driver: the refused start alone must end RunModal with 2. There is no worker to stop,
// so the cancel callback must not run either.
TEST_F(ProgressTest, AJobThatCannotStartEndsTheDialog) {
    Job job;
    job.StartResult = 0;
    CProgressDlg dlg(owners_.Main(), 60, Job::StartProc, Job::CancelProc, &job, 0, 0, "", 0, "", 0);
    job.Dialog = &dlg;
    DWORD t0 = GetTickCount();
    int result = dlg.RunModal();
    EXPECT_LT(GetTickCount() - t0, 5000u);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(job.Started.load(), 1);
    EXPECT_EQ(job.Cancels.load(), 0);
    EXPECT_TRUE(owners_.AsAtStart());
}

// Puts the two hard cases together: a worker that reports without a pause, and a cancel callback
// that blocks until that worker is gone. The dialog must still appear, and the reports must not
// wait for the blocked thread.
TEST_F(ProgressTest, WorkersReportWhileTheGuiThreadWaitsForThem) {
    Job job;
    // More steps than the test can use up, still within an int. Only Stop ends this job.
    job.Steps = 2000000000;
    job.Wrap = 1000;
    job.DelayMs = 0;
    job.ReportText = true;
    job.WaitInCancel = true;
    CProgressDlg dlg(owners_.Main(), 60, Job::StartProc, Job::CancelProc, &job, 0, 0, "", 0, "", 0);
    job.Dialog = &dlg;
    dlg.SetRange(0, 1000);
    int seenPos = -1;
    std::string seenText;
    // Should the dialog never show, the job is stopped so that the test ends.
    std::atomic<bool> done(false);
    std::thread watchdog([&] {
        // Waits at most 600 times 50 ms, 30 seconds, and looks at done each time, so after a
        // normal run the join below takes little time.
        for (int i = 0; i < 600 && !done; ++i) Sleep(50);
        job.Stop = true;
    });
    bool found = false;
    int result = Run(dlg, "Progressdlg.wui", [&](HWND d) {
        // The position keeps wrapping, so no exact value can be expected. The worker reports 1 to
        // 1000, which makes any value above 0 proof of a report.
        WaitFor([&] { return KroAutoGetScrollPos(KroAutoFindInWindow(d, "scrl_11")) > 0; });
        seenPos = KroAutoGetScrollPos(KroAutoFindInWindow(d, "scrl_11"));
        seenText = TextOf(d, "view_5");
        ClickIn(d, "butn_cancel");
    }, &found);
    done = true;
    watchdog.join();
    EXPECT_TRUE(found) << "a worker that reports fast keeps the dialog from showing";
    EXPECT_GT(seenPos, 0);
    // Only the first five characters are compared, since the number after them changes all the
    // time.
    EXPECT_EQ(seenText.compare(0, 5, "Step "), 0) << seenText;
    EXPECT_EQ(job.WaitResult, WAIT_OBJECT_0) << "the worker was stuck on the dialog";
    EXPECT_LT(job.WaitMs, 3000u);
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(ProgressTest, ADialogThatCannotBeShownAnswersFailure) {
    g_ResourceModule.Free();
    Job job;
    CProgressDlg dlg(owners_.Main(), 60, Job::StartProc, Job::CancelProc, &job, 0, 0, "", 0, "", 0);
    job.Dialog = &dlg;
    int result = dlg.RunModal();
    // Loaded again straight after RunModal: the dialogs of the other tests cannot be shown without
    // it.
    g_ResourceModule.Load();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(job.Started.load(), 0);
    EXPECT_TRUE(owners_.AsAtStart());
}

// End may come before there is a window. The dialog has to remember the result, so that RunModal
// returns 1 by itself instead of waiting for an end that has already been reported.
TEST_F(ProgressTest, AnEndBeforeTheWindowIsKept) {
    CProgressDlg dlg(owners_.Main(), 60, nullptr, nullptr, nullptr, 0, 0, "", 0, "", 0);
    dlg.End(1);
    DWORD t0 = GetTickCount();
    EXPECT_EQ(dlg.RunModal(), 1);
    EXPECT_LT(GetTickCount() - t0, 5000u);
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(ProgressTest, AModelessDialogShowsAndGoesWithItsJob) {
    Job job;
    job.Steps = 10;
    job.HoldAtEnd = true;
    CProgressDlg dlg(owners_.Main(), 68, Job::StartProc, nullptr, &job, 1, 0, "Printing", 0, "Progressing.wui", 1);
    job.Dialog = &dlg;
    // In this mode RunModal returns while the job is still running. Its 1 then means that the
    // dialog is shown; the job's own result comes later from Result().
    dlg.SetModeless();
    // The address of the dialog is the key under which the windows are disabled. The end of the
    // dialog must enable them again under the same key.
    DisableProcessWindows((intptr_t)&dlg);
    ASSERT_EQ(dlg.RunModal(), 1);
    HWND w = dlg.m_hWnd;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(PumpUntil([&] { return job.LastPos.load() == 10; }));
    // Checked apart from LastPos: the worker may be past its last report before the bar shows it,
    // and the messages of this thread must be pumped until then.
    EXPECT_TRUE(PumpUntil([&] { return KroAutoGetScrollPos(KroAutoFindInWindow(w, "scrl_11")) == 10; }));
    job.Release = true;
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(w); }));
    EXPECT_EQ(dlg.Result(), 1);
    EXPECT_TRUE(owners_.AsAtStart()) << "the windows disabled under the dialog's key come back";
}

// A sample picture by its Windows path, as the program names files.
std::string SamplePath(const char* name) {
    // With /src as LUMORA_SOURCE_DIR, scene.jpg gives Z:\src\samples\scene.jpg, so drive Z: has to
    // show the tree that this folder is in.
    std::string s = std::string("Z:") + LUMORA_SOURCE_DIR + "/samples/" + name;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// The name and the type badge of the album's cells, one line per item.
std::string AlbumItems(HWND dialog) {
    char buf[512] = "";
    KroAutoAlbumDescribe(KroAutoFindInWindow(dialog, "albm_1"), "view_21|view_22", buf, sizeof buf);
    return buf;
}

TEST_F(ProgressTest, TheAlbumFormShowsTheImageBeingWorkedOn) {
    CProgressDlg dlg(owners_.Main(), 60, nullptr, nullptr, nullptr, 1, 0, "Saving scene.jpg", 1, "", 0);
    KROOBJ image = OpenImageFile(SamplePath("scene.jpg").c_str());
    ASSERT_NE(image, 0u);
    dlg.SetAlbumImage(image);
    KROOBJ second = OpenImageFile(SamplePath("scene.tif").c_str());
    ASSERT_NE(second, 0u);
    int area = -2;
    std::string text, before, after;
    FormFit fit;
    int result = Run(dlg, "progress.wui", [&](HWND d) {
        area = VisibleIn(d, "cata_111");
        text = TextOf(d, "view_5");
        fit = FitOf(d, "cata_buttons", {"albm_1", "view_6"});
        // Read before the second image is set, as the album shows one image at a time.
        before = AlbumItems(d);
        SaveArtifact(d, "progress_album");
        // The next image replaces it while the dialog is up.
        dlg.SetAlbumImage(second);
        after = AlbumItems(d);
        ClickIn(d, "butn_Cancel");
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(area, 1);
    EXPECT_EQ(text, "Saving scene.jpg");
    ExpectSnug(fit, "with the album");
    EXPECT_NE(before.find("scene.jpg"), std::string::npos) << before;
    EXPECT_NE(before.find("JPG"), std::string::npos) << before;
    EXPECT_EQ(after.find("scene.jpg"), std::string::npos) << after;
    EXPECT_NE(after.find("scene.tif"), std::string::npos) << after;
    EXPECT_NE(after.find("TIF"), std::string::npos) << after;
    // The count of 1 is the test's own reference from OpenImageFile, so the dialog has given up
    // its own. The second image is not checked, because the dialog has not replaced it.
    EXPECT_EQ(Kro0RefCount(image), 1) << "the replaced image is given back";
    Kro0Release(image);
    Kro0Release(second);
}

// ---- the batch dialog ----

class BatchTest : public ProgressTest {};

TEST_F(BatchTest, StepsAreCounted) {
    // The same steps run without the album and with it; album also serves as the expected
    // visibility of the album area.
    for (int album = 0; album < 2; ++album) {
        CBatchProgressDlg dlg(owners_.Main(), album);
        ASSERT_EQ(dlg.Start(5, 0, "Saving the images"), 1);
        HWND w = dlg.m_hWnd;
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_TRUE(owners_.AsAtStart()) << "a modeless dialog leaves the other windows alone";
        char t[64];
        GetWindowTextA(w, t, sizeof t);
        EXPECT_STREQ(t, GetResString(39));
        EXPECT_EQ(TextOf(w, "view_5"), "Saving the images");
        EXPECT_EQ(VisibleIn(w, "cata_111"), album);
        KROOBJ bar = KroAutoFindInWindow(w, "scrl_11");
        for (int i = 1; i <= 3; ++i) {
            // A position of -1 moves one step on, any other value here sets the position. The
            // calls give 1, 2, 3, then 4 by value, then 5.
            dlg.Step(nullptr, -1);
            EXPECT_EQ(dlg.Position(), i);
            EXPECT_EQ(KroAutoGetScrollPos(bar), i);
        }
        EXPECT_EQ(TextOf(w, "view_5"), "Saving the images") << "a step without text keeps the text";
        dlg.Step("The fourth image", 4);
        EXPECT_EQ(dlg.Position(), 4);
        EXPECT_EQ(TextOf(w, "view_5"), "The fourth image");
        dlg.Step(nullptr, -1);
        EXPECT_EQ(KroAutoGetScrollPos(bar), 5);
        ExpectSnug(FitOf(w, "cata_buttons", {"cata_111", "view_6"}), album ? "batch with album" : "batch");
        if (album) SaveArtifact(w, "batch_album");
        else SaveArtifact(w, "batch");
        EXPECT_EQ(dlg.IsCancelled(), 0);
        // Enter does not cancel.
        PostMessageA(w, WM_KEYDOWN, VK_RETURN, 0);
        // The Enter key was only posted. This step, which keeps the position at 5, gives the
        // dialog a chance to handle it before the check.
        dlg.Step(nullptr, 5);
        EXPECT_EQ(dlg.IsCancelled(), 0);
    }
}

TEST_F(BatchTest, CancelAndEscStopTheLoopAndTakeTheWindowAway) {
    for (int way = 0; way < 4; ++way) {
        CBatchProgressDlg dlg(owners_.Main(), 0);
        ASSERT_EQ(dlg.Start(1000, 0, "Renaming"), 1);
        HWND w = dlg.m_hWnd;
        std::thread driver([&] {
            // Lets the loop below get going first, so that the cancel arrives in the middle of the
            // steps.
            Sleep(200);
            if (way == 0) ClickIn(w, "butn_Cancel");
            else if (way == 1) PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
            else if (way == 2) PostMessageA(w, WM_CLOSE, 0, 0);
            else {
                // a click that arrives as the button window's own message
                HWND button = (HWND)OnGuiThread(w, [&] {
                    return KroCall(KroAutoFindInWindow(w, "butn_Cancel"), KRO_GET_HWND);
                });
                PostMessageA(button, BM_CLICK, 0, 0);
            }
        });
        int steps = 0;
        // There is no message loop here: the posted cancel has to be handled within the dialog's
        // own calls. The limit of 2000 steps, at least 10 seconds, ends the test if the cancel is
        // lost.
        while (steps < 2000 && !dlg.IsCancelled()) {
            dlg.Step(nullptr, -1);
            ++steps;
            Sleep(5);
        }
        driver.join();
        EXPECT_EQ(dlg.IsCancelled(), 1) << "way " << way;
        EXPECT_LT(steps, 2000) << "way " << way;
        EXPECT_FALSE(IsWindowVisible(w)) << "the window goes at once, way " << way;
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        int before = dlg.Position();
        dlg.Step(nullptr, -1);
        // After a cancel the object goes on counting without a window, so a caller may finish its
        // current step.
        EXPECT_EQ(dlg.Position(), before + 1);
        // The window is hidden and forgotten by the object at once, but it may be destroyed only
        // when messages are pumped. That is why the handle was copied before the loop.
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(w); }, 3000)) << "way " << way;
        EXPECT_TRUE(owners_.AsAtStart());
    }
}

TEST_F(BatchTest, TheOwnerCanDeleteACancelledDialogAtOnce) {
    HWND w = nullptr;
    {
        CBatchProgressDlg dlg(owners_.Main(), 1);
        ASSERT_EQ(dlg.Start(3, 0, ""), 1);
        w = dlg.m_hWnd;
        // Sent, not posted, so the cancel is complete when the call returns. The object is then
        // destroyed at the end of the block with no message pumped in between.
        SendMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_EQ(dlg.IsCancelled(), 1);
    }
    EXPECT_FALSE(IsWindow(w));
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);  // nothing left for a gone object
    EXPECT_TRUE(owners_.AsAtStart());
}

}  // namespace
