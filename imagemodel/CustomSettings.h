// Custom settings: named AdjustSettings blocks that the user saves from the
// adjustment panel and applies in previews, prints and saves.
// CCustomSettingStore keeps them in memory (one store for the whole program)
// with a current block; CSettingXmlFile reads and writes them as XML through
// the MSXML DOM: "Setting.xml" beside the program, and the files the user
// exports and imports.
#pragma once
#include "AdjustSettings.h"

#include <mutex>
#include <stddef.h>
#include <string>
#include <vector>

enum {
    CUSTOM_SETTING_NAME_CHARS = 263,   // longest name, in bytes, without the terminator
    CUSTOM_SETTING_MAX        = 500    // most entries a store holds
};

struct CustomSetting {
    char           Name[CUSTOM_SETTING_NAME_CHARS + 1];
    AdjustSettings Settings;
};

// Why a strict load (an import) refused its file.
enum CustomImportError {
    CUSTOM_IMPORT_OK = 0,
    CUSTOM_IMPORT_UNREADABLE,      // missing, not XML, damaged, another root or version
    CUSTOM_IMPORT_TOO_MANY,        // more named entries than a store holds
    CUSTOM_IMPORT_NAME_TOO_LONG,   // a name longer than CUSTOM_SETTING_NAME_CHARS bytes
    CUSTOM_IMPORT_BAD_VALUE,       // a value that is not a finite number
    CUSTOM_IMPORT_STORE_FULL       // the store would hold more than CUSTOM_SETTING_MAX entries
};

// Brings a block's values into what the sliders and the develop accept: the
// seven tone values into -2.0..+2.0 (not a number: 0), the gains into
// 0.01..100 (not a number or not above 0: 1.0), the white-balance index into
// 0..9 and the colour space into 0..11 (else 0 and 2). Null is harmless.
void SanitizeAdjustValues(AdjustSettings* block);

// A record with the name (cut to CUSTOM_SETTING_NAME_CHARS bytes, never in
// the middle of a double-byte character) and the block.
CustomSetting MakeCustomSetting(const char* name, const AdjustSettings& settings);

// The XML form (version 3):
//   <?xml version='1.0'?>
//   <Vanto Version="3">
//     <Custom><Settings><Setting Name="...">
//       <Tone Blackness Contrast Exposure Highlight Saturation Sharpness FillLight ColorSpace/>
//       <Color ColorAdjustR ColorAdjustG ColorAdjustB/>
//       <Quality HighPrecision/>
//     </Setting>...</Settings></Custom>
//     <Normal> Tone, Color and Quality of the current block </Normal>
//   </Vanto>
// indented with CR LF and tabs. Numbers are written in a fixed, locale-free
// form (a decimal point, never a comma) that reads back to the same double.
class CSettingXmlFile {
public:
    explicit CSettingXmlFile(const char* path);

    // Reads the file. The root must be "Vanto" with "Version" 3. Each
    // "Setting" of "Custom"/"Settings" is appended to list (at most
    // CUSTOM_SETTING_MAX in all); the element after "Custom", when there is
    // one, is read as the current block (hasCurrent tells; both may be null).
    // Missing tone values read as 0, missing gains as 1.0, a missing colour
    // space as 2. A file that is missing, not XML, damaged, or has another
    // root or version gives 0 and leaves the outputs as they were.
    int Load(std::vector<CustomSetting>& list, AdjustSettings* current, bool* hasCurrent);

    // Named "Setting" elements the last Load left out because the list was
    // full (0 when none).
    int GetDroppedCount() const { return m_Dropped; }

    // Strict: Load refuses (0) a file with more named entries than a store
    // holds, a name longer than the name limit or a value that is not a
    // finite number, instead of cutting or skipping; GetError tells why.
    void SetStrict(bool strict) { m_Strict = strict; }
    int GetError() const { return m_Error; }

    // Writes the list and, when given, the current block. The file is written
    // under a temporary name beside it through checked writes, flushed, and
    // put in place only when complete, so a failed save (a full disk too)
    // answers 0 and leaves an existing file as it was. 1 or 0.
    int Save(const std::vector<CustomSetting>& list, const AdjustSettings* current);
    // The same; with keepOriginal an existing file is first kept beside the
    // new one as "<file>.bak" (see KeepBackup for the name), whose path is
    // then given in backupPath. No backup, no save.
    int Save(const std::vector<CustomSetting>& list, const AdjustSettings* current, bool keepOriginal,
             std::string* backupPath);

private:
    char m_Path[260];
    int  m_Dropped;
    bool m_Strict;
    int  m_Error;
};

class CCustomSettingStore {
public:
    CCustomSettingStore();

    // The file Load and Save use for an empty name; by default "Setting.xml"
    // in the program's folder.
    void SetDefaultFile(const char* path);
    const char* GetDefaultFile() const { return m_DefaultFile; }

    // Null or empty: the default file becomes the whole list and the current
    // block; when it cannot be loaded the two built-in presets (strings 88
    // and 1) are added instead (each only when not there yet) and 0 is
    // answered. A named file (an import) is merged into the list (Merge);
    // its current block is not used. The wait cursor shows meanwhile.
    int Load(const char* fileName);

    // An import checked strictly (CSettingXmlFile::SetStrict) into a copy
    // and merged only when the whole file is sound; *error (may be null)
    // gets a CustomImportError. The list is unchanged on any failure. 1 or 0.
    int Import(const char* fileName, int* error);

    // Appends the loaded entries in their order. Entries named like the
    // built-in presets are skipped; a name the store already has gets the
    // first number n from 0 upwards ("%s%d") that no entry has. Refused (0,
    // nothing added) when the store would then hold more than 500 entries.
    int Merge(const std::vector<CustomSetting>& loaded);

    // Appends a preset named by the string id with a neutral block (mode 0,
    // values 0, gains 1.0, colour space 2). 0 when the store is full.
    int AddBuiltIn(int stringId);

    // Writes the list and the current block (null or empty: the default
    // file; an export names its file). 1 or 0. The first save of the default
    // file after a load that left entries out keeps the complete file as
    // "<default file>.bak" first, so that they are not lost.
    int Save(const char* fileName) const;

    // Entries of the default file that the last Load left out because more
    // than 500 were there (0 when none, or when the built-ins were used).
    int GetDroppedOnLoad() const;
    // GetDroppedOnLoad the first time it is asked after such a load, then 0:
    // for telling the user once.
    int TakeDroppedNotice();

    int GetCount() const;
    // 0 when index is out of range (out is then emptied).
    int GetName(int index, char* out, size_t size) const;
    // The entry at index, 0 when out of range.
    int GetEntry(int index, CustomSetting* out) const;
    // Copies the ten adjustment values of the named preset into block; the
    // block's Mode, ChangeMask, Rotation, ColorSpace, HighPrecision and
    // WhiteBalance stay. 0 when there is no such name.
    int GetSettings(const char* name, AdjustSettings* block) const;
    // Index of the entry with exactly that name, -1 when none.
    int Find(const char* name) const;
    // Replaces the block of the entry with that exact name, or appends a new
    // entry; the entry's index, or -1 for a missing or empty name, a missing
    // block or a full store. Names longer than 263 bytes are cut.
    int Set(const char* name, const AdjustSettings* block);
    // Replaces the block of the entry at index; 0 when out of range.
    int SetAt(int index, const AdjustSettings* block);
    // Removes the entry with that name; 0 when there is none.
    int Delete(const char* name);

    // 0 when there is no current block yet.
    int GetCurrent(AdjustSettings* out) const;
    // Creates the current block on first use and copies block into it.
    void SetCurrent(const AdjustSettings* block);

    // Told after a successful import (Merge through Load with a file name).
    typedef void (*ImportedFn)(void* user);
    void SetImportedCallback(ImportedFn fn, void* user);

private:
    bool IsBuiltInName(const char* name) const;
    bool HasName(const char* name) const;
    int  FindLocked(const char* name) const;
    int  MergeLocked(const std::vector<CustomSetting>& loaded);
    int  AddBuiltInLocked(int stringId);

    mutable std::recursive_mutex m_Lock;
    std::vector<CustomSetting> m_List;
    std::vector<CustomSetting> m_Scratch;   // an import while it loads
    AdjustSettings m_Current;
    bool m_HasCurrent;
    char m_DefaultFile[260];
    int m_DroppedOnLoad;
    bool m_DropNoticeTaken;
    mutable bool m_KeepOnSave;   // the default file still holds entries the list lacks
    ImportedFn m_Imported;
    void* m_ImportedUser;
};

// The program's one store: the main window loads it at start-up and saves it
// when it closes; previews, prints and saves use its presets.
CCustomSettingStore& GetCustomSettingStore();
