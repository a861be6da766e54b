// Export macro of Colorwell.dll, the print-matching library that a print path
// outside the program loads.
#pragma once

#ifdef COLORWELL_BUILD
#define COLORWELL_API __declspec(dllexport)
#else
#define COLORWELL_API __declspec(dllimport)
#endif
