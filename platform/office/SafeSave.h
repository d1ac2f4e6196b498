#pragma once
// How the office writers put a file on disk: the library writes a temporary
// file beside the target (same folder, so the final rename is atomic), and
// only a complete file is renamed over the target name. A failure removes the
// temporary file and leaves whatever was at the target before untouched.
//
// The target name goes through the Windows path mapper (MapWindowsPath), so
// "C:\Temp\x.xlsx" lands under the mapped root while a plain local path is
// used as given. An empty name, a name that is a folder, or a Windows path
// that would leave the mapped root raises EInOutError naming it, before
// anything is created.
//
// Used only inside platform/office.

#include <QString>

class TSafeSave {
public:
    // Checks and maps the name; creates nothing yet.
    explicit TSafeSave(const QString& fileName);
    ~TSafeSave();  // removes the temporary file unless committed
    TSafeSave(const TSafeSave&) = delete;
    TSafeSave& operator=(const TSafeSave&) = delete;

    QString FileName() const { return m_fileName; }  // as the caller gave it
    QString TargetPath() const { return m_target; }  // mapped local path
    QString TempPath() const { return m_temp; }      // where the library writes

    // Raises EInOutError when the target exists; for writers that must not
    // replace a file (a desktop database is created, never overwritten).
    void RefuseExisting() const;
    // Renames the finished temporary file over the target.
    void Commit();
    // Removes the temporary file (also done by the destructor).
    void Discard();

private:
    QString m_fileName;
    QString m_target;
    QString m_temp;
    bool m_committed = false;
};
