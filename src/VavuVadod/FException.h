// The library's exceptions and its assertion reporter. Exceptions are thrown
// by value and caught by reference; none of them leaves an entry operation.
#pragma once
#include <stdint.h>
#include "FString.h"

#ifdef GetMessage
#undef GetMessage   // windows.h maps it to GetMessageA
#endif

class FException {
public:
    FException() {}
    explicit FException(const char* message) { m_Message = message; }
    explicit FException(const FString& message) : m_Message(message) {}
    virtual ~FException() {}
    virtual const char* GetName() const { return "Pellix exception"; }
    virtual const char* GetMessage() const { return m_Message.c_str(); }

protected:
    FString m_Message;
};

class FExceptionPixelProc2 : public FException {
public:
    FExceptionPixelProc2() {}
    explicit FExceptionPixelProc2(const char* message) : FException(message) {}
    const char* GetName() const override { return "Pixel processing2 exception"; }
};

class FExceptionSyncObject : public FException {
public:
    FExceptionSyncObject() {}
    explicit FExceptionSyncObject(const char* message) : FException(message) {}
    const char* GetName() const override { return "Sync object exception"; }
};

// Flag bits of ReportAssertion.
enum {
    F_ASSERT_ASSUMPTION = 1,   // report only, do not throw
    F_ASSERT_PARAM      = 2    // print the parameter too
};

// Formats the report into a 2048-byte buffer, answers its length.
int FormatAssertionText(char* buffer, const char* file, int line, const char* test,
                        uint32_t flags, int32_t param);
// Reports a failed test; throws FException with the text unless flag bit 0 is set.
void ReportAssertion(const char* file, int line, const char* test, uint32_t flags, int32_t param);

// Hook that receives every assertion text; does nothing unless a test installs one.
typedef void (*FAssertionTraceFn)(const char* text);
void SetAssertionTraceHook(FAssertionTraceFn hook);

// The library's assertions carry fixed line numbers so that their reports stay
// the same whatever the layout of the source file.
#define F_ASSERT_AT(test, line) \
    do { if (!(test)) ReportAssertion(__FILE__, (line), #test, 0, 0); } while (0)
