#pragma once
// TTextFile: the platform's sequential text file, written a line at a time.
// AssignFile names the file (a Windows path goes through the path mapper);
// Rewrite creates or empties it, Append opens it at its end (creating it
// when it is missing); WriteLn writes the text in code page 1252 followed by
// CR LF; CloseFile flushes and closes it. The file is not buffered beyond
// the operating system, so what WriteLn wrote is in the file when it returns.
//
// Errors are the platform's numbered input-output errors (EInOutError with
// ErrorCode): writing to or closing a file that is not open is 103 ("I/O
// error 103"); a folder that does not exist is 3, a file or folder that may
// not be written 5 ("File access denied"); other failures carry the
// system's errno. Rewrite or Append on an open file closes it first.
//
// While open the file holds a shared advisory lock (flock), so that
// FileInExclusiveUse, the platform's "open without sharing" test, sees it as
// in use from this or any other process.

#include <QString>

class TTextFile {
public:
    TTextFile() = default;
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // Names the file; an open file is closed first.
    void AssignFile(const QString& fileName);
    QString FileName() const { return m_fileName; }
    // The mapped path the file is opened under.
    QString LocalPath() const { return m_localPath; }

    void Rewrite();
    void Append();
    void Write(const QString& text);
    void WriteLn(const QString& text = QString());
    void CloseFile();
    bool IsOpen() const { return m_fd >= 0; }

private:
    void open(bool append);
    void writeBytes(const QByteArray& bytes);

    QString m_fileName;
    QString m_localPath;
    int m_fd = -1;
};

// The platform's message for a numbered input-output error ("I/O error 103",
// "File not found" ...) and the exception carrying it.
QString InOutErrorMessage(int code);
[[noreturn]] void RaiseInOutError(int code);

// True when the file exists and cannot be had for exclusive use: opening it
// for reading and writing fails, or another handle holds an advisory lock on
// it. False for a file that does not exist. Windows paths are mapped.
bool FileInExclusiveUse(const QString& fileName);
