#pragma once
// Starting programs and opening documents, the way the suite asks the shell
// for it, without ever going through a shell: no text is interpreted by
// /bin/sh, so ";", "$(...)", backticks, quotes and globs reach the program as
// the characters they are.
//
// A command text is split into arguments by the Windows rules
// (SplitCommandLine): blanks separate; double quotes group and are dropped;
// inside an argument a run of backslashes before a quote halves and an odd
// run leaves a literal quote; "" inside quotes is a literal quote. The first
// argument is the program and takes no backslash escapes at all.
//
// The program is found in this order:
//   1. the program map, the INI file OSTRAK_HOME/programs.ini, section
//      [Programs]: key = a Windows program's file name (without case, the
//      folder is ignored), value = the command that stands for it, itself
//      split as above ("iexplore.exe" and "msedge.exe" stand for xdg-open
//      and "calc.exe" for gnome-calculator unless the file says otherwise);
//   2. a Windows path ("C:\OSTRAK\bin\x.exe") through the path mapper;
//   3. a path with a "/" as it is; a bare name on PATH.
// What is not found (or not executable) gives 2, the platform's "file not
// found", and nothing starts.
//
//   WinExec(command)                  starts the program detached; 33 when started.
//   ShellExecute(verb, file, params)  "open" (or "") of a mapped or real program
//                                     starts it with params; of a URL or a
//                                     document hands it to xdg-open; 33 when
//                                     started; 2 when the program or document
//                                     is missing; 31 for another verb.
//   RunAndWait(argv)                  starts the program and waits; its exit
//                                     code, 2 when not found, -1 when it crashed.
//
// Every call is recorded (ShellLog): the call as made and the argv started
// (empty when nothing started), with the result.

#include <QList>
#include <QString>
#include <QStringList>

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_NOASSOC = 31;

QStringList SplitCommandLine(const QString& commandLine);

int WinExec(const QString& commandLine, int cmdShow = SW_SHOWNORMAL);
int ShellExecute(const QString& verb, const QString& file, const QString& params = QString(),
                 const QString& directory = QString(), int showCmd = SW_SHOWNORMAL);
int RunAndWait(const QStringList& argv, const QString& directory = QString());

struct TShellCall {
    QString Call;      // the call as made: function and its texts
    QStringList Argv;  // what was started; empty when nothing was
    int Result = 0;
};
// The calls made since the last ClearShellLog (the last 1000 at most).
QList<TShellCall> ShellLog();
void ClearShellLog();

// The local file of the program map.
QString ProgramMapFile();
