// The printer driver interface of Colorwell.dll (PDDI, PDDI_PIM) over our
// PDSET32.DLL, copied into the driver folder of a printer of the test's own
// Wine prefix, as the outside print path uses it; the refusals of a support
// library without every procedure, of a missing one and of a library path
// without a folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <Colorwell.h>
#include <DriverPath.h>
#include <PDSET32.h>
#include <TestPrinter.h>

#include <memory>
#include <vector>
#include <string>

namespace {

// The tests copy their PDSET32.DLL from this folder, so the library has to be placed beside the
// test program.
std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of('\\'));
}

// The buffer starts zeroed, so a failed call gives an empty string.
std::string DriverFolder() {
    char dir[MAX_PATH] = {};
    DWORD need = 0;
    GetPrinterDriverDirectoryA(nullptr, nullptr, 1, (BYTE*)dir, sizeof dir, &need);
    return dir;
}

// The folder of the printer's driver file, as the spooler reports it.
std::string DriverFileFolder(const std::string& printer) {
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &h, nullptr)) return "";
    DWORD need = 0;
    // The first call has no buffer and only reports the size needed; the second one fills the
    // buffer.
    GetPrinterDriverA(h, nullptr, 2, nullptr, 0, &need);
    // The extra byte keeps the buffer from being empty when the spooler reports no size.
    std::vector<BYTE> buf(need + 1);
    std::string folder;
    if (need && GetPrinterDriverA(h, nullptr, 2, buf.data(), need, &need)) {
        folder = ((DRIVER_INFO_2A*)buf.data())->pDriverPath;
        size_t slash = folder.find_last_of('\\');
        // A driver path without a folder is taken to lie in the spooler's driver folder.
        folder = slash == std::string::npos ? DriverFolder() : folder.substr(0, slash);
    }
    ClosePrinter(h);
    return folder;
}

// Puts a support library beside the printer's driver (or takes it away).
bool InstallHelper(const std::string& printer, const std::string& from) {
    // The folder is looked up through the printer, so the printer must still exist, also when the
    // library is being removed.
    std::string folder = DriverFileFolder(printer);
    if (folder.empty()) return false;
    std::string to = folder + "\\PDSET32.DLL";
    // An empty source means removal. A file that is already gone counts as success, so removal can
    // be repeated.
    if (from.empty()) return DeleteFileA(to.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    // FALSE lets the copy replace a library already there, such as the incomplete one a test has
    // put in.
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// The printer of this test: the shared test printer with Debian's PDF PPD,
// or, where that PPD is not installed, the same kind of printer with our own
// small colour PPD.
class Printer {
public:
    // The presence of the PPD file decides which printer is used. On the shared path own_ stays
    // false, so the destructor makes no attempt to delete that printer itself.
    bool Add(std::string* error) {
        if (GetFileAttributesA(lumoratest::WindowsPathOfUnix(lumoratest::TestPrinter::kPpd).c_str()) !=
            INVALID_FILE_ATTRIBUTES) {
            shared_.reset(new lumoratest::TestPrinter());
            name_ = shared_->Name();
            port_ = shared_->JobFileUnix();
            driver_ = lumoratest::TestPrinter::kDriver;
            bool ok = shared_->Add(false);
            *error = shared_->Error();
            return ok;
        }
        return AddOwn(error);
    }
    // Deletes only a printer that AddOwn created. The driver and the copied PPD stay installed,
    // which AddOwn allows for on the next run.
    ~Printer() {
        if (own_) {
            HANDLE h = nullptr;
            // Deleting a printer needs more than the default access rights, so they are asked for
            // when it is opened.
            PRINTER_DEFAULTSA d = {nullptr, nullptr, PRINTER_ALL_ACCESS};
            if (OpenPrinterA(const_cast<char*>(name_.c_str()), &h, &d)) {
                DeletePrinter(h);
                ClosePrinter(h);
            }
        }
    }
    const std::string& Name() const { return name_; }
    const std::string& Port() const { return port_; }
    const std::string& Driver() const { return driver_; }

    bool AddOwn(std::string* error) {
        // The process id keeps the printer and its output file apart from those of other test
        // processes running at the same time.
        name_ = "Colorwell Test Printer " + std::to_string(GetCurrentProcessId());
        port_ = "/tmp/colorwell-print-" + std::to_string(GetCurrentProcessId()) + ".ps";
        driver_ = "Colorwell Test PostScript";
        std::string ppd = DriverFolder() + "\\colorwell-test.ppd";
        std::string source = lumoratest::WindowsPathOfUnix(std::string(LUMORA_TEST_DATA) + "/colorwell-test.ppd");
        // The PPD is copied before the driver is added because the driver entry names the copy as
        // its data file.
        if (!CopyFileA(source.c_str(), ppd.c_str(), FALSE)) { *error = "cannot copy " + source; return false; }
        // The spooler structures take writable wide pointers, so the texts live in local strings
        // that outlast the calls. The conversion widens byte by byte and is right only for ASCII
        // names.
        std::wstring wname(driver_.begin(), driver_.end()), drv = L"wineps.drv", type = L"RAW";
        std::wstring wppd(ppd.begin(), ppd.end());
        DRIVER_INFO_3W di = {};
        di.cVersion = 3;
        di.pName = &wname[0];
        di.pDriverPath = &drv[0];
        di.pConfigFile = &drv[0];
        di.pDataFile = &wppd[0];
        di.pDefaultDataType = &type[0];
        // A driver left from an earlier run is accepted, since only the printer is removed at the
        // end.
        if (!AddPrinterDriverExW(nullptr, 3, (BYTE*)&di, APD_COPY_NEW_FILES) &&
            GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
            *error = "AddPrinterDriverExW: " + std::to_string(GetLastError());
            return false;
        }
        std::wstring pname(name_.begin(), name_.end()), pport(port_.begin(), port_.end()), proc = L"winprint";
        PRINTER_INFO_2W pi = {};
        pi.pPrinterName = &pname[0];
        pi.pPortName = &pport[0];
        pi.pDriverName = &wname[0];
        pi.pPrintProcessor = &proc[0];
        pi.pDatatype = &type[0];
        pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE h = AddPrinterW(nullptr, 2, (BYTE*)&pi);
        if (!h) { *error = "AddPrinterW: " + std::to_string(GetLastError()); return false; }
        ClosePrinter(h);
        // Set only once the printer exists, so after a failed attempt the destructor has nothing
        // to delete.
        own_ = true;
        return true;
    }

private:
    std::unique_ptr<lumoratest::TestPrinter> shared_;
    std::string name_, port_, driver_;
    bool own_ = false;
};

// All tests of the suite share one printer, as adding it is needed only once, but each test starts
// with a fresh copy of the support library. A test may therefore break or remove the library, but
// must not change the printer.
class PddiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        printer_ = new Printer;
        std::string error;
        // The outcome is only stored here; SetUp then reports the failure in each test.
        added_ = printer_->Add(&error);
        error_ = error;
    }
    static void TearDownTestSuite() {
        // The library goes first because finding its folder needs the printer.
        if (added_) InstallHelper(printer_->Name(), "");
        delete printer_;
        printer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(added_) << error_;
        // Undoes what an earlier test did to the library, so the tests can run in any order.
        ASSERT_TRUE(InstallHelper(Name(), ProgramFolder() + "\\PDSET32.DLL"));
    }
    // Points into the shared printer's own string and stays valid until the suite is torn down.
    const char* Name() const { return printer_->Name().c_str(); }

    static Printer* printer_;
    static bool added_;
    static std::string error_;
};

Printer* PddiTest::printer_ = nullptr;
bool PddiTest::added_ = false;
std::string PddiTest::error_;

}  // namespace

// Callers reserve this much memory for the objects, so a new member in either class would break
// them. The derived class adds just four bytes to the 840 of its base.
TEST(PddiLayout, SizesTheCallersRelyOn) {
    EXPECT_EQ(sizeof(PDDI), 840u);
    EXPECT_EQ(sizeof(PDDI_PIM), 844u);
}

TEST_F(PddiTest, OpensThePrinterAndAnswersThroughTheDriversLibrary) {
    PDDI p(Name());
    // Success is reported in two ways: Init and the Is_ queries answer 1, while Open, Close,
    // GetData and SetData answer 0. Init has to come before Open.
    ASSERT_EQ(p.Init(), 1);
    ASSERT_EQ(p.Open(PDDM_OPEN_DEFAULT, nullptr), 0);

    tag_PDDM_DriverInfo info = {};
    // The caller must state the structure's size before the call.
    info.size = sizeof info;
    ASSERT_EQ(p.GetDriverInfo(&info), 0);
    EXPECT_STREQ(info.driverName, printer_->Driver().c_str());
    EXPECT_STREQ(info.printerName, Name());
    EXPECT_STREQ(info.portName, printer_->Port().c_str());
    EXPECT_EQ(info.colorDevice, 1u);
    tag_PDDM_DriverInfo wrong = {};
    EXPECT_NE(p.GetDriverInfo(&wrong), 0);  // no size: refused

    // The colour-mode item and the adjustment-mode range of a colour printer.
    PDDM_ColorMode mode = {};
    ASSERT_EQ(p.GetData(PDDM_ITEM_COLORMODE, &mode), 0);
    EXPECT_EQ(mode.color, 1);
    EXPECT_EQ(mode.adjust, PDDM_ADJUST_AUTO);
    EXPECT_EQ(p.GetData(12345, &mode), PDDM_ERR_ITEM);
    PDDM_List list = {0, 0, nullptr};
    // With a null pointer in the list the call still tells how many modes there are and how large
    // each one is.
    ASSERT_EQ(p.GetRange(PDDM_RANGE_ADJUSTMODES, &list), 0);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.elementSize, 2);

    // The device mode and the device contexts come from the printer's driver.
    int size = p.GetDevMode(nullptr);
    // Without a buffer the call returns the size needed. It must reach dmFields, because dmSize
    // and dmDriverExtra, read below, lie before it.
    ASSERT_GT(size, (int)offsetof(DEVMODEA, dmFields));
    std::vector<char> dm(size);
    EXPECT_EQ(p.GetDevMode((DEVMODEA*)dm.data()), size);
    const DEVMODEA* m = (const DEVMODEA*)dm.data();
    EXPECT_EQ(m->dmSize + m->dmDriverExtra, size);
    // dmDeviceName has room for 32 bytes including the terminator and may hold a shortened name,
    // so only as many characters as it contains are compared.
    EXPECT_EQ(std::string(Name()).compare(0, strlen((const char*)m->dmDeviceName), (const char*)m->dmDeviceName), 0);
    HDC dc = p.CreateDCA();
    ASSERT_NE(dc, nullptr);
    // A context made directly through GDI gives the values to compare with, so no paper size is
    // fixed in the test.
    HDC ref = CreateDCA("WINSPOOL", Name(), nullptr, nullptr);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(ref, HORZRES));
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), GetDeviceCaps(ref, VERTRES));
    // GetDeviceCaps reports -1 for devices with more than 8 bits per pixel, so -1 is a valid
    // answer here.
    EXPECT_GE(GetDeviceCaps(dc, NUMCOLORS), -1);
    DeleteDC(ref);
    EXPECT_EQ(p.ResetDCA(dc), dc);
    EXPECT_EQ(p.DeleteDC(dc), 0);

    // Escapes the PostScript driver supports, and one it does not know.
    EXPECT_EQ(p.GetCommandLevel(POSTSCRIPT_PASSTHROUGH), 1);
    EXPECT_EQ(p.GetCommandLevel(0x7A5C), 0);
    EXPECT_EQ(p.Close(), 0);
    // After Close the session is gone.
    EXPECT_EQ(p.GetData(PDDM_ITEM_COLORMODE, &mode), PDDM_ERR_SESSION);
    // -1 means there is no session, as opposed to 0 for an escape the driver does not know.
    EXPECT_EQ(p.GetCommandLevel(POSTSCRIPT_PASSTHROUGH), -1);
}

TEST_F(PddiTest, APrinterOnOurOwnPpdAnswersToo) {
    // Declared before the PDDI_PIM object, so the session's object is destroyed first and the
    // printer is deleted after it.
    Printer own;
    std::string error;
    ASSERT_TRUE(own.AddOwn(&error)) << error;
    PDDI_PIM p(own.Name().c_str());
    // No library is installed for this printer: Init relies on the copy SetUp made for the shared
    // one, so both drivers must lie in the same folder.
    ASSERT_EQ(p.Init(), 1);
    ASSERT_EQ(p.Open(PDDM_OPEN_DEFAULT, nullptr), 0);
    tag_PDDM_DriverInfo info = {};
    info.size = sizeof info;
    ASSERT_EQ(p.GetDriverInfo(&info), 0);
    EXPECT_STREQ(info.driverName, "Colorwell Test PostScript");
    EXPECT_STREQ(info.portName, own.Port().c_str());
    EXPECT_EQ(info.colorDevice, 1u);
    EXPECT_EQ(p.Is_AvailablePIM(), 1);
    HDC dc = p.CreateDCA();
    ASSERT_NE(dc, nullptr);
    // A4 at the PPD's 300 dpi.
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    // 210 mm is 210 / 25.4 * 300 = 2480.3 dots; the tolerance allows for rounding.
    EXPECT_NEAR(GetDeviceCaps(dc, HORZRES), 2480, 2);
    EXPECT_EQ(p.DeleteDC(dc), 0);
}

TEST_F(PddiTest, PimQueriesFollowTheColourMode) {
    PDDI_PIM p(Name());
    ASSERT_EQ(p.Init(), 1);
    ASSERT_EQ(p.Open(PDDM_OPEN_DEFAULT, nullptr), 0);
    // A default session starts with automatic colour. Is_AvailablePIM follows that mode, while
    // Is_ExistPIM stays 1 when the mode changes.
    EXPECT_EQ(p.Is_AutoColor(), 1);
    EXPECT_EQ(p.Is_ExistPIM(), 1);
    EXPECT_EQ(p.Is_AvailablePIM(), 1);

    // Manual colour adjustment: no automatic colour, so no PIM.
    PDDM_ColorMode manual = {1, 24, 0, PDDM_ADJUST_MANUAL};
    ASSERT_EQ(p.SetData(PDDM_ITEM_COLORMODE, &manual), 0);
    EXPECT_EQ(p.Is_AutoColor(), 0);
    EXPECT_EQ(p.Is_ExistPIM(), 1);
    EXPECT_EQ(p.Is_AvailablePIM(), 0);

    // Monochrome written into the session's device mode.
    PDDM_ColorMode mono = {0, 8, 0, PDDM_ADJUST_MANUAL};
    ASSERT_EQ(p.SetData(PDDM_ITEM_COLORMODE, &mono), 0);
    // The order matters: SetData changes the item, UpdateDevMode carries it into the session's
    // device mode, and GetDevMode without an argument fetches that for DevMode() to show.
    ASSERT_EQ(p.UpdateDevMode(), 0);
    ASSERT_EQ(p.GetDevMode(), 1);
    ASSERT_NE(p.DevMode(), nullptr);
    EXPECT_EQ(p.DevMode()->dmColor, DMCOLOR_MONOCHROME);
    // Neither 3 as colour nor 9 as adjustment is accepted.
    PDDM_ColorMode bad = {3, 24, 0, 9};
    EXPECT_EQ(p.SetData(PDDM_ITEM_COLORMODE, &bad), PDDM_ERR_PARAM);

    // The printer's default device mode, kept whole.
    ASSERT_EQ(p.GetDefaultDevMode(), 1);
    ASSERT_NE(p.DevMode(), nullptr);
    EXPECT_GT(p.DevMode()->dmSize, 0);
    EXPECT_EQ(std::string(Name()).compare(0, strlen((const char*)p.DevMode()->dmDeviceName),
                                          (const char*)p.DevMode()->dmDeviceName), 0);
}

TEST_F(PddiTest, OpenMergesTheCallersDeviceMode) {
    PDDI_PIM p(Name());
    ASSERT_EQ(p.Init(), 1);
    // The default device mode is available after Init alone, before any session is open.
    ASSERT_EQ(p.GetDefaultDevMode(), 1);
    // The driver's private data follows the public part directly, so both sizes are needed for a
    // complete copy.
    std::vector<char> mine((const char*)p.DevMode(), (const char*)p.DevMode() + p.DevMode()->dmSize + p.DevMode()->dmDriverExtra);
    DEVMODEA* dm = (DEVMODEA*)mine.data();
    // Without this bit in dmFields the orientation would be ignored.
    dm->dmFields |= DM_ORIENTATION;
    dm->dmOrientation = DMORIENT_LANDSCAPE;
    ASSERT_EQ(p.Open(PDDM_OPEN_MERGE, dm), 0);
    HDC dc = p.CreateDCA();
    ASSERT_NE(dc, nullptr);
    // Landscape shows as a page wider than it is high, whatever the paper.
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
    p.DeleteDC(dc);
    // A merge without a device mode and an unknown way of opening are both refused.
    EXPECT_EQ(p.Open(PDDM_OPEN_MERGE, nullptr), PDDM_ERR_PARAM);
    EXPECT_EQ(p.Open(77, nullptr), PDDM_ERR_PARAM);
}

TEST_F(PddiTest, CopiesOwnTheirHandles) {
    std::unique_ptr<PDDI_PIM> a(new PDDI_PIM(Name()));
    ASSERT_EQ(a->Init(), 1);
    ASSERT_EQ(a->Open(PDDM_OPEN_DEFAULT, nullptr), 0);
    ASSERT_EQ(a->GetDefaultDevMode(), 1);
    // This object never had Init called, so all it needs to work must come from the assignment.
    PDDI_PIM b("nobody");
    b = *a;
    PDDI_PIM c(*a);
    ASSERT_NE(b.DevMode(), nullptr);
    // Different addresses with equal contents show that the device mode was duplicated, not
    // shared.
    EXPECT_NE(b.DevMode(), a->DevMode());
    EXPECT_EQ(memcmp(b.DevMode(), a->DevMode(), a->DevMode()->dmSize), 0);
    // The original goes away with its session, library and printer handle;
    // the copies still work on their own.
    a.reset();
    for (PDDI_PIM* p : {&b, &c}) {
        // Each copy opens its own session without another Init.
        ASSERT_EQ(p->Open(PDDM_OPEN_DEFAULT, nullptr), 0);
        EXPECT_EQ(p->Is_AvailablePIM(), 1);
        EXPECT_EQ(p->GetDefaultDevMode(), 1);
        EXPECT_EQ(p->Close(), 0);
    }
    // Self-assignment must not release the handles before they are copied; the Open below would
    // then fail.
    b = b;
    EXPECT_EQ(b.Open(PDDM_OPEN_DEFAULT, nullptr), 0);
}

TEST_F(PddiTest, ALibraryWithoutEveryProcedureIsRefused) {
    ASSERT_TRUE(InstallHelper(Name(), ProgramFolder() + "\\colorwell_broken\\PDSET32.DLL"));
    PDDI_PIM p(Name());
    // Init has to fail as a whole when a single procedure is absent; the calls below then return
    // their failure values without a session.
    EXPECT_EQ(p.Init(), 0);
    // Every member fails cleanly.
    EXPECT_NE(p.Open(PDDM_OPEN_DEFAULT, nullptr), 0);
    EXPECT_EQ(p.Is_AutoColor(), 0);
    EXPECT_EQ(p.Is_ExistPIM(), 0);
    EXPECT_EQ(p.Is_AvailablePIM(), 0);
    EXPECT_EQ(p.GetDevMode(), 0);
    EXPECT_EQ(p.CreateDCA(), nullptr);
    EXPECT_NE(p.Close(), 0);
}

TEST_F(PddiTest, MissingLibraryAndUnknownPrinter) {
    // Only the copy beside the driver is removed. The one in the program folder stays, so loading
    // by bare name would still find it.
    ASSERT_TRUE(InstallHelper(Name(), ""));
    // A copy in the program folder (on the search path) is never taken.
    PDDI p(Name());
    EXPECT_EQ(p.Init(), 0);
    EXPECT_NE(p.Open(PDDM_OPEN_DEFAULT, nullptr), 0);
    // An unknown printer has no driver folder to look in, and a null name also passes the
    // constructor and fails only in Init.
    PDDI_PIM q("No Such Printer Here");
    EXPECT_EQ(q.Init(), 0);
    EXPECT_EQ(q.GetDefaultDevMode(), 0);
    EXPECT_EQ(q.Is_AvailablePIM(), 0);
    PDDI_PIM n(nullptr);
    EXPECT_EQ(n.Init(), 0);
}

// A driver path with a full folder is used as it is, and a bare file name takes the folder
// argument, which must itself be full. Relative, drive-relative and root-relative driver paths are
// refused even when that folder is good, since they would depend on the current directory or
// drive.
TEST(DriverPath, HelperPathNeedsAFullFolder) {
    struct PathCase { const char* driver; const char* folder; const char* expected; };
    const PathCase cases[] = {
        {"C:\\drivers\\w32x86\\3\\wineps.drv", "", "C:\\drivers\\w32x86\\3\\PDSET32.DLL"},
        {"wineps.drv", "C:\\windows\\spool\\3", "C:\\windows\\spool\\3\\PDSET32.DLL"},
        {"wineps.drv", "C:\\windows\\spool\\3\\", "C:\\windows\\spool\\3\\PDSET32.DLL"},
        {"\\\\server\\share\\drv\\x.drv", "", "\\\\server\\share\\drv\\PDSET32.DLL"},
        {"wineps.drv", "", nullptr},
        {"wineps.drv", "spool\\3", nullptr},
        {"drivers\\x.drv", "C:\\windows", nullptr},
        {"C:x.drv", "C:\\windows", nullptr},
        {"\\drivers\\x.drv", "C:\\windows", nullptr},
        {"", "", nullptr},
    };
    for (const PathCase& c : cases) {
        char out[260];
        bool ok = colorwell::MakeHelperPath(c.driver, c.folder, out, sizeof out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.driver << " | " << c.folder;
        // The second condition keeps a wrongly accepted path from being compared with null.
        if (ok && c.expected) {
            EXPECT_STREQ(out, c.expected);
        }
    }
    // The folder has 253 characters and "\PDSET32.DLL" adds 12, so the 265 do not fit in 260
    // bytes; the path must be refused, not cut.
    std::string longFolder = "C:\\" + std::string(250, 'a');
    char out[260];
    EXPECT_FALSE(colorwell::MakeHelperPath("x.drv", longFolder.c_str(), out, sizeof out));
    EXPECT_FALSE(colorwell::MakeHelperPath(nullptr, "C:\\", out, sizeof out));
}
