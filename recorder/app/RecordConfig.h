#pragma once
// "cfg.ini" in the program folder: section "Record" holds the folder and the name of the
// output file, each with a key that gives its length in characters. The length keys size the
// buffers the values are read into, so a value longer than its length is read cut short.

#include "afxwin.h"

class CRecordConfig {
public:
    explicit CRecordConfig(const wchar_t* cfgPath);

    // SavePath, read through a buffer of SavePathLen + 1 characters; defaultFolder when the
    // key is missing.
    CString ReadSavePath(const wchar_t* defaultFolder) const;
    // SaveFile, read through a buffer of SaveFileLen + 1 characters; "录音.mp3" when missing.
    CString ReadSaveFile() const;
    // The output path proposed at start-up: SavePath followed by SaveFile when "cfg.ini"
    // exists and that file exists, else programFolder followed by "录音.mp3".
    CString ProposedOutputPath(const wchar_t* programFolder) const;
    // Writes SavePathLen, SavePath, SaveFileLen and SaveFile in this order, each deleted
    // first. A missing file is made as UTF-16 text, which the profile functions then keep,
    // so that any path survives; a file in the ANSI code page stays so.
    void WriteOutputPath(const wchar_t* folder, const wchar_t* fileName) const;

    // Characters a length key stands for: its leading decimal digits (at most the four that
    // its buffer holds, so at most 9999). Text that does not begin with a digit, a negative
    // number among it, counts as 0, which reads the value as empty.
    static int ParseLength(const wchar_t* text);

private:
    CString ReadCounted(const wchar_t* lengthKey, const wchar_t* key, const wchar_t* fallback) const;
    void WriteKey(const wchar_t* key, const wchar_t* value) const;
    void CreateUnicodeFileIfMissing() const;

    CString m_path;
};
