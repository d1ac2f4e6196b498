#pragma once
// The SQL-debug unit: one traced statement (its text, its parameters with
// types and values, its start, end and duration) shown in a modal window,
// TFrmDebugMsg, and written as one line of a text log.
//
// The log (FLogFile, a process-wide text file): PAppendLogFile opens it for
// appending (creating it), PWriteLogDebug writes one line, PCloseLogFile
// closes it; the file stays open between lines. A line is
//   number;text1;text2;text3;start;end;duration;statement;parameters;
// then CR LF, in code page 1252. Times are "dd/mm/yyyy hh:mm:ss:zzz", the
// duration "hh:mm:ss:zzz"; the statement is " " + line for every SQL line;
// the parameters "  NOMBRE = <name>  TIPO = <type> VALOR = <value>" for
// every parameter, the value " NULL" when empty or null. Writing before
// opening, or opening in a folder that does not exist, raises the
// platform's EInOutError.
//
// Secrets: the value of a parameter whose name holds "PASS", "CLAV" or
// "PWD" (any case) is written and shown as "*****".
//
// The window is light yellow, with a bold title, three tab images
// ("general": the SQL text, "parameters", "additional") and a close image;
// an image lights up while the mouse is over it. Enter (in the window or the
// memo) and a click or press on the close image close it. It runs modally
// through the dialog service.

#include "platform/core/DateUtils.h"
#include "platform/core/TextFile.h"
#include "platform/ui/Forms.h"

#include <QString>
#include <QStringList>

#include <memory>

class TImage;
class TLabel;
class TMemo;
class TParams;
class TStringList;
class TStrings;

enum class TDebugTab { dtGeneral, dtParameters, dtAdditional };

class TFrmDebugMsg : public TForm {
    Q_OBJECT
public:
    explicit TFrmDebugMsg(TComponent* AOwner);
    ~TFrmDebugMsg() override;

    QString Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    QString ParamsTitle() const { return FParamsTitle; }
    void SetParamsTitle(const QString& value) { FParamsTitle = value; }
    TStrings* Text() const;
    void SetText(const TStrings* value);
    TStrings* Params() const;
    void SetParams(const TStrings* value);
    TStrings* Additional() const;
    void SetAdditional(const TStrings* value);

    // The tab the memo shows.
    void ShowTab(TDebugTab tab);
    TDebugTab CurrentTab() const { return m_tab; }
    // The image lit now, or null.
    TImage* LitImage() const { return m_lit; }

    TLabel* LblTitle = nullptr;
    TImage* ImgGeneral = nullptr;
    TImage* ImgParameters = nullptr;
    TImage* ImgAdditional = nullptr;
    TImage* ImgClose = nullptr;
    TMemo* MemText = nullptr;

protected:
    void DoShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Light(TImage* image);
    void CloseWindow();

    QString FTitle;
    QString FParamsTitle;
    std::unique_ptr<TStringList> FText;
    std::unique_ptr<TStringList> FParams;
    std::unique_ptr<TStringList> FAdditional;
    TDebugTab m_tab = TDebugTab::dtGeneral;
    TImage* m_lit = nullptr;
};

extern TFrmDebugMsg* FrmDebugMsg;
extern TTextFile FLogFile;

void PAppendLogFile(const QString& pStFileName);
void PCloseLogFile();
void PWriteLogDebug(qint16 pSmNumero, const QString& pSt1, const QString& pSt2, const QString& pSt3,
                    const TStrings* pSQL, const TParams* pParams, TDateTime pDtInicio, TDateTime pDtFinal);
void POpenFormDebug(const QString& pStTitle, const TStrings* pSQL, const TParams* pParams,
                    TDateTime pDtInicio, TDateTime pDtFinal);

// The log line PWriteLogDebug writes, without its line break.
QString LineaLogDebug(qint16 pSmNumero, const QString& pSt1, const QString& pSt2, const QString& pSt3,
                      const TStrings* pSQL, const TParams* pParams, TDateTime pDtInicio, TDateTime pDtFinal);
// One parameter as the log and the window list it (without the leading blanks).
QStringList LineasParametrosDebug(const TParams* pParams);
// Closes the log file when open (tests).
void ResetFDebugMsg();
