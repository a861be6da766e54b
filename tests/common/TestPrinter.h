// A printer of the test's own Wine prefix whose jobs land as PostScript in a
// file, and a way to run the native tools (ghostscript) that check them.
//
// The printer uses Wine's PostScript driver ("wineps.drv") with a PPD copied
// into the prefix's driver folder, the print processor "winprint" (with
// "wineps" EndDoc fails: RAW is not supported) and a Unix file path as its
// port: each job overwrites that file with its PostScript. No CUPS scheduler
// is needed. Printers on file ports stay in the prefix's registry until they
// are deleted again.
//
//     lumoratest::TestPrinter printer;               // "Lumora Test Printer <pid>"
//     ASSERT_TRUE(printer.Add()) << printer.Error();  // port /tmp/lumora-print-<pid>/job.ps
//     HDC dc = CreateDCA("WINSPOOL", printer.Name().c_str(), nullptr, nullptr);
//     ... StartDocA / StartPage / EndPage / EndDoc ...
//     std::string ps = printer.JobFile();            // the job as a Windows path (Z:\...)
//     printer.Remove();                              // also done by the destructor
#pragma once
#include <windows.h>
#include <winspool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace lumoratest {

// "Z:\a\b" for the Unix path "/a/b" (Wine maps / to drive Z:).
inline std::string WindowsPathOfUnix(const std::string& unixPath) {
    std::string s = "Z:" + unixPath;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// Runs a native Linux command line through /bin/sh and waits for it. Wine
// starts a Unix program without tracking it (its process handle signals at
// once and the exit code is always 0), so the command's output goes to a file
// that is renamed into place when the command has ended; its appearance is the
// end. Returns false when the shell could not be started or did not end in time.
inline bool RunNative(const std::string& command, std::string* output = nullptr, DWORD timeoutMs = 120000) {
    static int serial = 0;
    std::string unixOut = "/tmp/lumora-native-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(++serial) + ".txt";
    std::string script = "( " + command + " ) > " + unixOut + ".part 2>&1; mv " + unixOut + ".part " + unixOut;
    std::string quoted;  // the script inside double quotes of a Windows command line
    for (char c : script) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    std::string line = "Z:\\bin\\sh -c \"" + quoted + "\"";
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back(0);
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::string winOut = WindowsPathOfUnix(unixOut);
    DWORD start = GetTickCount();
    while (GetFileAttributesA(winOut.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    if (output) {
        output->clear();
        if (FILE* f = fopen(winOut.c_str(), "rb")) {
            char chunk[4096];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) output->append(chunk, n);
            fclose(f);
        }
    }
    DeleteFileA(winOut.c_str());
    return true;
}

// An RGB raster of a rendered page, 3 bytes per pixel, rows top to bottom.
struct PageRaster {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    const uint8_t* At(int x, int y) const { return &Rgb[((size_t)y * Width + x) * 3]; }
};

// Reads a binary PPM (P6, maxval 255) as ghostscript's ppmraw device writes it.
inline bool ReadPpm(const std::string& path, PageRaster* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int w = 0, h = 0, maxval = 0;
    char magic[3] = {};
    bool ok = fscanf(f, "%2s", magic) == 1 && magic[0] == 'P' && magic[1] == '6';
    // Header fields may be separated by comments.
    auto field = [&](int* v) {
        int c;
        while ((c = fgetc(f)) != EOF) {
            if (c == '#') { while ((c = fgetc(f)) != EOF && c != '\n') {} continue; }
            if (c > ' ') { ungetc(c, f); break; }
        }
        return fscanf(f, "%d", v) == 1;
    };
    ok = ok && field(&w) && field(&h) && field(&maxval) && maxval == 255 && w > 0 && h > 0 && w < 20000 && h < 20000;
    if (ok) {
        fgetc(f);  // the one white-space byte before the pixels
        out->Width = w;
        out->Height = h;
        out->Rgb.resize((size_t)w * h * 3);
        ok = fread(out->Rgb.data(), 1, out->Rgb.size(), f) == out->Rgb.size();
    }
    fclose(f);
    return ok;
}

class TestPrinter {
public:
    // name: the printer's name; jobFile: the Unix path its jobs are written to
    // (default: /tmp/lumora-print-<process id>/<name without blanks>.ps).
    // Link winspool and gdi32.
    explicit TestPrinter(std::string name = "", std::string jobFile = "")
        : name_(std::move(name)), jobFile_(std::move(jobFile)) {
        // Tests of one run share the prefix: each process its own printer.
        if (name_.empty()) name_ = "Lumora Test Printer " + std::to_string(GetCurrentProcessId());
        if (jobFile_.empty()) {
            std::string base;
            for (char c : name_) base += (c == ' ') ? '_' : c;
            jobFile_ = "/tmp/lumora-print-" + std::to_string(GetCurrentProcessId()) + "/" + base + ".ps";
        }
    }
    ~TestPrinter() { Remove(); }
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& JobFileUnix() const { return jobFile_; }
    std::string JobFile() const { return WindowsPathOfUnix(jobFile_); }
    const std::string& Error() const { return error_; }

    // Adds the driver (once per prefix) and the printer; makes it the default
    // printer when makeDefault. A printer of that name already there is kept.
    bool Add(bool makeDefault = true) {
        error_.clear();
        // The job file's folder must exist before the first job.
        std::string folder = JobFile();
        folder.resize(folder.find_last_of('\\'));
        CreateDirectoryA(folder.c_str(), nullptr);
        if (!AddDriver()) return false;
        std::wstring wname = Wide(name_), wport = Wide(jobFile_);
        PRINTER_INFO_2W pi = {};
        pi.pPrinterName = &wname[0];
        pi.pPortName = &wport[0];
        std::wstring drv = Wide(kDriver), proc = L"winprint", type = L"RAW";
        pi.pDriverName = &drv[0];
        pi.pPrintProcessor = &proc[0];
        pi.pDatatype = &type[0];
        pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE h = AddPrinterW(nullptr, 2, (BYTE*)&pi);
        if (h) {
            ClosePrinter(h);
        } else if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
            error_ = "AddPrinterW failed: " + std::to_string(GetLastError());
            return false;
        }
        added_ = true;
        if (makeDefault) SetDefaultPrinterA(name_.c_str());
        return true;
    }

    // Deletes the printer (not the driver). True when it is gone.
    bool Remove() {
        if (!added_) return true;
        HANDLE h = nullptr;
        PRINTER_DEFAULTSA d = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterA(const_cast<char*>(name_.c_str()), &h, &d)) return false;
        BOOL ok = DeletePrinter(h);
        ClosePrinter(h);
        if (ok) added_ = false;
        return ok != FALSE;
    }

    // The job file's bytes (empty when there is none).
    std::string ReadJob() const {
        std::string s;
        if (FILE* f = fopen(JobFile().c_str(), "rb")) {
            char chunk[65536];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) s.append(chunk, n);
            fclose(f);
        }
        return s;
    }
    void DeleteJob() const { DeleteFileA(JobFile().c_str()); }

    // Page count of the job as ghostscript counts it (-1 when it cannot).
    int JobPageCount() const {
        std::string out;
        // The bbox device writes one bounding box per page it ran.
        if (!RunNative("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + jobFile_ +
                           "' 2>&1 | grep -c '^%%HiResBoundingBox'",
                       &out))
            return -1;
        return out.empty() ? -1 : atoi(out.c_str());
    }

    // Renders every page of the job to PNG files <unixPrefix>-<n>.png (n from 1)
    // at dpi; true when ghostscript made the first page.
    bool RenderJob(const std::string& unixPrefix, int dpi, std::string* log = nullptr) const {
        std::string out;
        RunNative("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r" + std::to_string(dpi) +
                      " -o '" + unixPrefix + "-%d.png' '" + jobFile_ + "'",
                  &out);
        if (log) *log = out;
        return GetFileAttributesA(WindowsPathOfUnix(unixPrefix + "-1.png").c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Renders page `page` (from 1) of the job at dpi into an RGB raster read
    // back from ghostscript's PPM output; false when there is no such page.
    bool RenderPage(int page, int dpi, struct PageRaster* out) const;

    // The PPD the driver reads (Debian's PDF printer's, package printer-driver-cups-pdf).
    static constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    static constexpr const char* kDriver = "Lumora Test PostScript";

private:
    static std::wstring Wide(const std::string& s) {
        int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
        std::wstring w(n > 0 ? n - 1 : 0, L'\0');
        if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
        return w;
    }

    bool AddDriver() {
        wchar_t dir[MAX_PATH];
        DWORD need = 0;
        if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (BYTE*)dir, sizeof dir, &need)) {
            error_ = "GetPrinterDriverDirectoryW failed: " + std::to_string(GetLastError());
            return false;
        }
        std::wstring ppd = std::wstring(dir) + L"\\lumora-test.ppd";
        if (!CopyFileW(Wide(WindowsPathOfUnix(kPpd)).c_str(), ppd.c_str(), FALSE)) {
            error_ = std::string("cannot copy the PPD ") + kPpd + " (package printer-driver-cups-pdf): " +
                     std::to_string(GetLastError());
            return false;
        }
        std::wstring name = Wide(kDriver), drv = L"wineps.drv", type = L"RAW";
        DRIVER_INFO_3W di = {};
        di.cVersion = 3;
        di.pName = &name[0];
        di.pDriverPath = &drv[0];
        di.pConfigFile = &drv[0];
        di.pDataFile = &ppd[0];
        di.pDefaultDataType = &type[0];
        if (!AddPrinterDriverExW(nullptr, 3, (BYTE*)&di, APD_COPY_NEW_FILES) &&
            GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
            error_ = "AddPrinterDriverExW failed: " + std::to_string(GetLastError());
            return false;
        }
        return true;
    }

    std::string name_, jobFile_, error_;
    bool added_ = false;
};

inline bool TestPrinter::RenderPage(int page, int dpi, PageRaster* out) const {
    std::string unixPpm = "/tmp/lumora-print-" + std::to_string(GetCurrentProcessId()) + "-page.ppm";
    std::string log;
    RunNative("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r" + std::to_string(dpi) + " -dFirstPage=" +
                  std::to_string(page) + " -dLastPage=" + std::to_string(page) + " -o '" + unixPpm + "' '" +
                  jobFile_ + "'",
              &log);
    std::string win = WindowsPathOfUnix(unixPpm);
    bool ok = ReadPpm(win, out);
    DeleteFileA(win.c_str());
    return ok;
}

}  // namespace lumoratest
