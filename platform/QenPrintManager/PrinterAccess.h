// The spooler calls of the print manager: printers, device modes, metrics.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "QenPrintManager.h"

namespace qenprint {

// Names of the printers installed now (local and connected).
std::vector<std::string> PrinterNames();
// The default printer's name, else the first printer's, else "".
std::string DefaultPrinterName();
// The printer's default device mode (DocumentPropertiesA); false when the printer cannot be opened.
bool DefaultDevMode(const char* printer, std::vector<char>* devmode);
// Lets the driver check and complete a device mode in place.
bool MergeDevMode(const char* printer, std::vector<char>* devmode);
// The driver's own properties dialog on the device mode; 1 OK (devmode changed),
// 0 cancelled, QPM_ERR_PRINTER_GONE when the printer cannot be opened.
int EditDevMode(HWND owner, const char* printer, std::vector<char>* devmode);
// Page metrics of the printer with the device mode. QPM_OK / QPM_ERR_*.
int DeviceMetrics(const char* printer, const DEVMODEA* devmode, QenPageMetrics* out);
// Papers the printer offers: DMPAPER ids and their names.
struct PaperChoice { short Id; std::string Name; };
std::vector<PaperChoice> Papers(const char* printer);

}  // namespace qenprint
