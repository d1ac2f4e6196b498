// The storage and integration clients against the stand-in document service:
// every method's result and SALIDA effect on success, on a service code
// other than 0 and on a dead address; the header records' element order and
// value texts; the stand-in's store used the way the attachments window uses
// it; file block reads; time-outs and certificate checks.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "content/IntegrationClientLibrary.h"
#include "content/MTOMClientLibrary.h"
#include "platform/core/SysUtils.h"
#include "support/DocServicePeer.h"
#include "support/NetPeers.h"

using namespace MTOMClientLibrary;

namespace {

using TPairs = QList<QPair<QString, QString>>;

// Keeps the order and any repeated names, which a map would lose; the comparisons depend on order.
// The literals are read as UTF-8 so that "cédula.pdf" survives.
TPairs P(std::initializer_list<std::pair<const char*, const char*>> l)
{
    TPairs out;
    for (const auto& [k, v] : l)
        out.append({QString::fromUtf8(k), QString::fromUtf8(v)});
    return out;
}

// The network settings are process-wide, so each test saves them, works with shorter limits and
// puts them back; otherwise one test's time-outs or CA file would leak into the next.
class QuickNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = DefaultNetSettings();
        TNetSettings s = m_saved;
        // 3 seconds to connect and 30 in all keep a failing address from stalling the run.
        s.ConnectTimeoutMs = 3000;
        s.TotalTimeoutMs = 30000;
        SetDefaultNetSettings(s);
    }
    // gtest calls this even after a failed ASSERT has left the test body, so a test may change the
    // settings or the decimal separator without cleaning up itself.
    void TearDown() override
    {
        SetDefaultNetSettings(m_saved);
        ResetFormatSettings();
    }
    TNetSettings m_saved;
};

// ---------------------------------------------------------------- headers

TEST(HeaderRecords, ElementOrderAndValueTexts)
{
    T_KEY_DETAIL_ATACHMENT detail;
    detail.EMPRESA = -5;
    detail.KEY = 12;
    // -1 checks the width and sign of the field: as an unsigned 32-bit number it is sent as
    // 4294967295, while EMPRESA is signed and stays -5.
    detail.CURRENT = -1;
    T_KEY_ATACHINFO info;
    // The member names differ from the element names: ARCHIVO is sent as FILE, and TABLA goes out
    // before PROGRAMA although it is set after it here.
    info.EMPRESA = 1;
    info.PROGRAMA = "NOM001";
    info.TABLA = "NO_EMPLE";
    info.ARCHIVO = "cédula.pdf";
    info.TIPO = 4;
    T_KEY_ATACHED atached;
    atached.EMPRESA = 1;
    atached.ADJUNTO = 2;
    atached.REGISTRO = 3;
    T_KEY_HEADER_ATACHMENT key;
    key.EMPRESA = 7;

    // Nearly every field gets its own number, so two swapped elements show up: the plantilla is 2
    // and the secuencia 3, yet SECUENCIA is expected first.
    T_KEY_EvolutionEPX epx;
    epx.Empresa = 1;
    epx.Plantilla = 2;
    epx.Secuencia = 3;
    epx.Documento = 4;
    // A 13-digit value held as a floating-point number has to be sent as plain digits, without an
    // exponent or a decimal part.
    epx.Usuario = 1234567890123.0;
    epx.Serie = 6;
    epx.SubSerie = 7;
    epx.Tipo = 8;
    T_KEY_DocuWare dw;
    dw.Empresa = 1;
    // Fifteen nines, the longest run of decimal digits a double is sure to hold exactly, must
    // still be sent without rounding up or an exponent.
    dw.Documento = 999999999999999.0;
    dw.Usuario = "ana";
    dw.GUID = "G";
    dw.Nombre = "n.pdf";
    T_KEY_SEARCH_ORFEO so;
    // The same kind of value with a fraction: the .5 must be kept, so the writer cannot simply
    // round to a whole number.
    so.Radicado = 20231234567.5;
    so.Expediente = "E1";
    T_ORFEO_SERIAL serial;
    serial.Empresa = 2;
    serial.Identificacion = 80123456;
    serial.Radicado = "R";
    serial.Guid = "g";
    // FileName is sent as NOMBRE and Identificacion as IDENTIFICACION; EMPRESA comes fifth here
    // instead of first.
    serial.FileName = "f";
    T_SEARCH_SERIAL_ORFEO ss;
    ss.Inicio = "2024-01-01";
    // Fin is sent as FINAL, and the dates are plain texts that pass through as given.
    ss.Fin = "2024-12-31";
    ss.TipoRadicado = 1;
    ss.Dependencia = 900;
    T_KEY_SEARCH_SADDA sadda;
    sadda.Documento = 10;
    sadda.FileName = "x";
    T_KEY_SGDA sgda;
    // Here Identificacion is sent as DOCUMENTO, Modulo as MODULE and FileName as DOCNAME, unlike
    // the same-named members of the other records.
    sgda.Identificacion = 5;
    sgda.Modulo = "NOM";
    sgda.FileName = "d";
    T_KEY_HEADER header;
    header.USUARIO = "u";
    header.PASSWORD = "p";
    // PID keeps its minus sign, in contrast to CURRENT above.
    header.PID = -3;

    // The table holds pointers to the base type because the records are of different classes; the
    // locals above outlive it. Members left unset must still be sent, numbers as "0" and texts as
    // "", so an expected list is always the complete header.
    struct Case {
        const char* name;
        const THeaderRecord* record;
        TPairs expected;
    } cases[] = {
        {"T_KEY_HEADER_ATACHMENT", &key, P({{"EMPRESA", "7"}, {"GUID", ""}})},
        {"T_KEY_DETAIL_ATACHMENT (CURRENT unsigned)", &detail,
         P({{"EMPRESA", "-5"}, {"KEY", "12"}, {"CURRENT", "4294967295"}})},
        {"T_KEY_ATACHINFO", &info,
         P({{"EMPRESA", "1"},
            {"TABLA", "NO_EMPLE"},
            {"PROGRAMA", "NOM001"},
            {"LLAVE", ""},
            {"FILE", "cédula.pdf"},
            {"TIPO", "4"},
            {"GUID", ""}})},
        {"T_KEY_ATACHED", &atached, P({{"EMPRESA", "1"}, {"ADJUNTO", "2"}, {"REGISTRO", "3"}})},
        {"T_KEY_HEADER", &header,
         P({{"EMPRESA", "0"},
            {"EMPLEADO", "0"},
            {"REGISTRO", "0"},
            {"PROGRAMA", ""},
            {"TIPOLOGIA", "0"},
            {"PID", "-3"},
            {"USUARIO", "u"},
            {"PASSWORD", "p"}})},
        {"T_KEY_EvolutionEPX", &epx,
         P({{"EMPRESA", "1"},
            {"SECUENCIA", "3"},
            {"PLANTILLA", "2"},
            {"DOCUMENTO", "4"},
            {"SUBSERIE", "7"},
            {"SERIE", "6"},
            {"USUARIO", "1234567890123"},
            {"TIPO", "8"}})},
        {"T_KEY_DocuWare", &dw,
         P({{"EMPRESA", "1"},
            {"USUARIO", "ana"},
            {"DOCUMENTO", "999999999999999"},
            {"GUID", "G"},
            {"FLUJO", "0"},
            {"NOMBRE", "n.pdf"},
            {"TIPO", "0"}})},
        {"T_KEY_SEARCH_ORFEO", &so,
         P({{"RADICADO", "20231234567.5"}, {"EXPEDIENTE", "E1"}, {"IDENTIFICADOR", ""}})},
        {"T_ORFEO_SERIAL", &serial,
         P({{"RADICADO", "R"},
            {"EXPEDIENTE", ""},
            {"IDENTIFICACION", "80123456"},
            {"USUARIO", ""},
            {"EMPRESA", "2"},
            {"TIPO", "0"},
            {"FLUJO", "0"},
            {"GUID", "g"},
            {"NOMBRE", "f"},
            {"ASUNTO", ""}})},
        {"T_SEARCH_SERIAL_ORFEO", &ss,
         P({{"TIPORADICADO", "1"},
            {"TIPO", "0"},
            {"INICIO", "2024-01-01"},
            {"FINAL", "2024-12-31"},
            {"DEPENDENCIA", "900"},
            {"SUBSERIE", "0"},
            {"SERIE", "0"}})},
        {"T_KEY_SEARCH_SADDA", &sadda,
         P({{"DOCUMENTO", "10"}, {"NOMBRE", "x"}, {"DEPARTAMENTO", "0"}, {"SERIE", "0"}, {"SUBSERIE", "0"}})},
        {"T_KEY_SGDA", &sgda,
         P({{"EMPRESA", "0"},
            {"DOCUMENTO", "5"},
            {"GUID", ""},
            {"PERSONA", ""},
            {"MODULE", "NOM"},
            {"DOCTYPE", ""},
            {"DOCNAME", "d"}})},
    };
    // Comparing the whole list checks the count, names, order and values at once; the name tells
    // which record failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.record->Elements(), c.expected) << c.name;
}

// These records have many elements, so just the names are compared, taken from default-built
// records. The order is part of what is sent: a new element belongs in its exact place in the text
// below.
TEST(HeaderRecords, WideRecordsKeepTheirOwnOrder)
{
    QStringList orfeo, sadda, enter;
    for (const auto& e : T_KEY_ORFEO().Elements())
        orfeo << e.first;
    for (const auto& e : T_KEY_SADDA().Elements())
        sadda << e.first;
    for (const auto& e : T_KEY_ENTERONLINE().Elements())
        enter << e.first;
    EXPECT_EQ(
        orfeo.join(','),
        "EMPRESA,USUARIO,DOCUMENTO,GUID,FLUJO,NOMBRE,TIPO,DEPENDENCIA,SERIE,SUBSERIE,CONTINENTE,PAIS,"
        "DEPARTAMENTO,MUNICIPIO,DIRECCION,TELEFONO,MAIL,APELLIDO,TIPORADICADO,ENOMBRE,ASUNTO,RESPONSABLE,"
        "RADICADO,CUENTA");
    EXPECT_EQ(sadda.join(','),
              "EMPRESA,USUARIO,DOCUMENTO,GUID,FLUJO,NOMBRE,TIPO,DEPARTAMENTO,SERIE,SUBSERIE,APELLIDO,ENOMBRE,"
              "VENCIMIENTO");
    EXPECT_EQ(
        enter.join(','),
        "EMPRESA,DOCUMENTO,USUARIO,FLUJO,IDTIPO,TIPO,NOMBRE,CODIGO,GUID,TRANSACTION,CONTAINER,NEGOCIO,EVENTO,"
        "DOCNAME,DOCTYPE,COLABORADOR");

    // The filing medium is held but never sent; names and file names do not mix.
    T_KEY_ORFEO a, b;
    // The two records differ in Medio alone, so equal element lists prove that it is not sent.
    a.Medio = 0;
    b.Medio = 77;
    a.Nombre = b.Nombre = "Ana";
    a.FileName = b.FileName = "a.pdf";
    EXPECT_EQ(a.Elements(), b.Elements());
    const auto els = a.Elements();
    // Nombre goes out as ENOMBRE while NOMBRE carries the file name, an easy pair to swap.
    EXPECT_TRUE(els.contains(qMakePair(QStringLiteral("ENOMBRE"), QStringLiteral("Ana"))));
    EXPECT_TRUE(els.contains(qMakePair(QStringLiteral("NOMBRE"), QStringLiteral("a.pdf"))));
}

// The separator is a process-wide setting, so a machine that writes decimals with a comma sends
// "2,5". The text is built when Elements() is called, not when the value is stored.
TEST(HeaderRecords, FloatsFollowTheProcessDecimalSeparator)
{
    T_KEY_SEARCH_ORFEO so;
    so.Radicado = 2.5;
    FormatSettings.DecimalSeparator = u',';
    const QString withComma = so.Elements().first().second;
    T_KEY_DocuWare dw;
    // A whole number of 15 digits shows that changing the separator adds neither a decimal part
    // nor an exponent. Index 2 is DOCUMENTO in this record.
    dw.Documento = 1e14;
    const QString whole = dw.Elements()[2].second;
    // Reset before the checks, because this test does not use the QuickNet fixture and so has no
    // TearDown to do it.
    ResetFormatSettings();
    EXPECT_EQ(withComma, "2,5");
    EXPECT_EQ(whole, "100000000000000");
    // The record has not changed since "2,5" was read from it; only the setting has.
    EXPECT_EQ(so.Elements().first().second, "2.5");
}

// ---------------------------------------------------------------- method table

enum class Kind { Salida, Text, Bytes, Int };
// Says when a method copies its result into the client's SALIDA. Yes: on an answer and on a failed
// call. UnlessFailed: on an answer, even one with a code other than 0, but not when the call
// itself fails. FailureOnly: the reverse, just when the call fails. No: SALIDA stays as it was.
enum class Rule { No, Yes, UnlessFailed, FailureOnly };

// One shape for the four kinds of result, so that a single loop can check them all. A row fills
// the field that fits its kind and leaves the others at their defaults; the two Salida fields hold
// the client's SALIDA after the call.
struct Outcome {
    int Code = 0;
    QString Text;
    QByteArray Bytes;
    int Int = 0;
    int SalidaCode = 0;
    QString SalidaText;
};

// The client method and the service operation are kept apart because they can differ:
// LoadFileInDataBaseServer calls LoadFileOnNativeStorageLumeria. Call builds a new client each
// time, so no state passes between the calls made with one row.
struct Row {
    const char* Method;
    const char* Operation;
    const char* FirstHeader;  // "" when no header goes out
    Kind What;
    Rule Salida;
    bool Integration;
    std::function<Outcome(const QString& url)> Call;
};

// The result is a parameter, so the service call has finished by the time the body reads
// c.SALIDA(); the copy seen is therefore the one the call left.
template <class C>
Outcome FromSalida(C& c, std::unique_ptr<SMTOMServiceManager::T_SALIDA2> r)
{
    return {r->CODIGO_SALIDA(),         r->DESCRIPCION_SALIDA(),        {}, 0,
            c.SALIDA().CODIGO_SALIDA(), c.SALIDA().DESCRIPCION_SALIDA()};
}
// A second version is needed because the integration clients expose SALIDA as a data member, not
// through an accessor, and return a type from another namespace.
template <class C>
Outcome FromSalidaI(C& c, std::unique_ptr<SHTTPRIOServiceManager::T_SALIDA2> r)
{
    return {r->CODIGO_SALIDA(),       r->DESCRIPCION_SALIDA(),      {}, 0,
            c.SALIDA.CODIGO_SALIDA(), c.SALIDA.DESCRIPCION_SALIDA()};
}
// Marks SALIDA with 99 and "before", values no reply in the method table uses, so an untouched
// SALIDA can be told from one overwritten with 0 or -1.
template <class C>
void Before(C& c)
{
    c.SALIDA().SetCODIGO_SALIDA(99);
    c.SALIDA().SetDESCRIPCION_SALIDA("before");
}
// The same mark for clients whose SALIDA is a data member.
template <class C>
void BeforeI(C& c)
{
    c.SALIDA.SetCODIGO_SALIDA(99);
    c.SALIDA.SetDESCRIPCION_SALIDA("before");
}

// EXPR is pasted into the lambda and may use c and url. Braces do not protect commas in macro
// arguments, so a row that builds an Outcome itself must put the whole expression in parentheses.
// The mark is set before EXPR runs, never after.
#define NATIVE(M, OP, H, K, R, EXPR)                           \
    Row                                                        \
    {                                                          \
#M, OP, H, Kind::K, Rule::R, false, [](const QString& url) { \
            TMTOMDBStoreNativeObject c; \
            c.URL = url; \
            Before(c); \
            return EXPR; \
        } \
    }
// The same row for the database storage client, whose copying rules differ from those of the
// native one.
#define STORAGE(M, OP, H, K, R, EXPR)                          \
    Row                                                        \
    {                                                          \
#M, OP, H, Kind::K, Rule::R, false, [](const QString& url) { \
            TMTOMDBStorageObject c; \
            c.URL = url; \
            Before(c); \
            return EXPR; \
        } \
    }
// Takes the class as well, because several integration clients have a method of the same name;
// "Class.Method" then identifies the row in a failure message. The address is set in c.URL and is
// also there for methods that take it as an argument.
#define INTEG(CLS, M, OP, H, K, R, EXPR)                               \
    Row                                                                \
    {                                                                  \
#CLS "." #M, OP, H, Kind::K, Rule::R, true, [](const QString& url) { \
            CLS c; \
            c.URL = url; \
            BeforeI(c); \
            return EXPR; \
        } \
    }

// The content does not matter to the checks in the method table; the uploads just need something
// to send.
const QByteArray kFile("file bytes");

QList<Row> Rows()
{
    // In the rows that spell out an Outcome, the call stands before the two SALIDA reads. Braced
    // initialisers are evaluated left to right, so SALIDA is read after the call; moving the call
    // behind them would read the mark instead. A new client method needs one row here to get the
    // success, refusal and dead address checks.
    return {
        NATIVE(LoadFileOnNativeStorage, "LoadFileOnNativeStorageLumeria", "EMPRESA", Salida, Yes,
               FromSalida(c, c.LoadFileOnNativeStorage(kFile))),
        NATIVE(MigrateFileOnNativeStorage, "MigrateFileOnNativeStorage", "EMPRESA", Salida, Yes,
               FromSalida(c, c.MigrateFileOnNativeStorage(kFile))),
        NATIVE(GetSecureDocumentLumeria, "GetSecureDocumentLumeria", "EMPRESA", Salida, Yes,
               FromSalida(c, c.GetSecureDocumentLumeria(kFile))),
        NATIVE(ViewListOfAttachments, "ViewListOfAttachments", "EMPRESA", Salida, Yes,
               FromSalida(c, c.ViewListOfAttachments())),
        NATIVE(DropFileOnNativeStorage, "DropFileOnNativeStorage", "EMPRESA", Salida, Yes,
               FromSalida(c, c.DropFileOnNativeStorage())),
        NATIVE(DropAllFilesOnNativeStorage, "DropAllFilesOnNativeStorage", "EMPRESA", Salida, Yes,
               FromSalida(c, c.DropAllFilesOnNativeStorage())),
        NATIVE(GetFileFromNativeStorage, "GetFileFromNativeStorage", "EMPRESA", Bytes, No,
               (Outcome{0,
                        {},
                        c.GetFileFromNativeStorage(),
                        0,
                        c.SALIDA().CODIGO_SALIDA(),
                        c.SALIDA().DESCRIPCION_SALIDA()})),
        NATIVE(IsServiceOnline, "IsServiceOnline", "", Salida, Yes, FromSalida(c, c.IsServiceOnline())),
        NATIVE(GetSignerFromWebServer, "GetSignerFromWebServer", "", Salida, Yes,
               FromSalida(c, c.GetSignerFromWebServer())),
        NATIVE(TaskAfterSignOnProvider, "TaskAfterSignOnProvider", "EMPRESA", Salida, Yes,
               FromSalida(c, c.TaskAfterSignOnProvider())),
        NATIVE(CreateTemplateOnProvider, "CreateSecureTemplateLumeria", "EMPRESA", Salida, Yes,
               FromSalida(c, c.CreateTemplateOnProvider())),
        STORAGE(LoadFileInDataBaseServer, "LoadFileOnNativeStorageLumeria", "EMPRESA", Salida, UnlessFailed,
                FromSalida(c, c.LoadFileInDataBaseServer(kFile))),
        STORAGE(DeleteFileOnDataBase, "DeleteFileOnDataBase", "EMPRESA", Salida, UnlessFailed,
                FromSalida(c, c.DeleteFileOnDataBase())),
        STORAGE(DeleteAllFileOnDataBase, "DeleteAllFileOnDataBase", "EMPRESA", Salida, No,
                FromSalida(c, c.DeleteAllFileOnDataBase())),
        STORAGE(GetFileNameFromDataBase, "GetFileNameFromDataBase", "EMPRESA", Text, No,
                (Outcome{0,
                         c.GetFileNameFromDataBase(),
                         {},
                         0,
                         c.SALIDA().CODIGO_SALIDA(),
                         c.SALIDA().DESCRIPCION_SALIDA()})),
        STORAGE(GetFileUploadFromDataBase, "GetFileUploadFromDataBase", "EMPRESA", Bytes, No,
                (Outcome{0,
                         {},
                         c.GetFileUploadFromDataBase(),
                         0,
                         c.SALIDA().CODIGO_SALIDA(),
                         c.SALIDA().DESCRIPCION_SALIDA()})),
        INTEG(THTTPrioClientObject, DeleteFileByKey, "DeleteFileByKey", "EMPRESA", Salida, No,
              FromSalidaI(c, c.DeleteFileByKey(url))),
        INTEG(
            THTTPrioClientObject, GetFileNameByKey, "GetFileNameByKey", "EMPRESA", Text, No,
            (Outcome{
                0, c.GetFileNameByKey(url), {}, 0, c.SALIDA.CODIGO_SALIDA(), c.SALIDA.DESCRIPCION_SALIDA()})),
        INTEG(THTTPrioClientObject, GetFileUploadByKey, "GetFileUploadByKey", "EMPRESA", Bytes, No,
              (Outcome{0,
                       {},
                       c.GetFileUploadByKey(url),
                       0,
                       c.SALIDA.CODIGO_SALIDA(),
                       c.SALIDA.DESCRIPCION_SALIDA()})),
        INTEG(THTTPrioClientObject, LoadInIntegrationServer, "LoadInIntegrationServer", "EMPRESA", Salida, No,
              FromSalidaI(c, c.LoadInIntegrationServer(kFile, url))),
        INTEG(THTTPrioClientObject, GetInterfaceInstalledOnServer, "GetInterfaceInstalledOnServer", "EMPRESA",
              Int, No,
              (Outcome{0,
                       {},
                       {},
                       c.GetInterfaceInstalledOnServer(url),
                       c.SALIDA.CODIGO_SALIDA(),
                       c.SALIDA.DESCRIPCION_SALIDA()})),
        INTEG(THTTPrioClientObject, GetURLDocumentViewerOnServer, "GetURLDocumentViewerOnServer", "", Salida,
              Yes, FromSalidaI(c, c.GetURLDocumentViewerOnServer(url))),
        INTEG(THTTPrioClientObject, IsServiceOnline, "IsServiceOnline", "", Salida, No,
              FromSalidaI(c, c.IsServiceOnline(url))),
        INTEG(TMTOMePxClientObject, LoadInIntegrationServer, "LoadInIntegrationServer", "EMPRESA", Salida,
              Yes, FromSalidaI(c, c.LoadInIntegrationServer(kFile, url))),
        INTEG(THTTPrioDocuWareClientObject, LoadInIntegrationServer, "LoadInIntegrationServer", "EMPRESA",
              Salida, Yes, FromSalidaI(c, c.LoadInIntegrationServer(kFile, url))),
        INTEG(THTTPrioOrfeoClientObject, LoadInIntegrationServer, "LoadInIntegrationServer", "EMPRESA",
              Salida, Yes, FromSalidaI(c, c.LoadInIntegrationServer(kFile))),
        INTEG(THTTPrioOrfeoClientObject, LoadInSGDServerWithSerial, "LoadInSGDServerWithSerial", "RADICADO",
              Salida, Yes, FromSalidaI(c, c.LoadInSGDServerWithSerial(kFile))),
        INTEG(THTTPrioOrfeoClientObject, GetInfoSerialToUploadFile, "GetInfoSerialToUploadFile", "EMPRESA",
              Salida, Yes, FromSalidaI(c, c.GetInfoSerialToUploadFile())),
        INTEG(
            THTTPrioOrfeoClientObject, GetFileUploadByKey, "GetFileUploadByKey", "RADICADO", Bytes,
            FailureOnly,
            (Outcome{
                0, {}, c.GetFileUploadByKey(), 0, c.SALIDA.CODIGO_SALIDA(), c.SALIDA.DESCRIPCION_SALIDA()})),
        INTEG(THTTPrioOrfeoBrowseObject, ViewListSerialsBySerie, "ViewListSerialsBySerie", "TIPORADICADO",
              Salida, Yes, FromSalidaI(c, c.ViewListSerialsBySerie())),
        INTEG(THTTPrioOrfeoBrowseObject, ViewListSerialsByDependency, "ViewListSerialsByDependency",
              "TIPORADICADO", Salida, Yes, FromSalidaI(c, c.ViewListSerialsByDependency())),
        INTEG(THTTPrioOrfeoBrowseObject, GetInfoDocumentBySerie, "GetInfoDocumentBySerie", "RADICADO", Salida,
              Yes, FromSalidaI(c, c.GetInfoDocumentBySerie())),
        INTEG(THTTPrioOrfeoBrowseObject, GetInfoExpedienteBySerie, "GetInfoExpedienteBySerie", "RADICADO",
              Salida, Yes, FromSalidaI(c, c.GetInfoExpedienteBySerie())),
    };
}

// Groups the network tests under one suite name while keeping QuickNet's saving and restoring of
// settings.
class MethodTable : public QuickNet {};

// Each row goes through a scripted success, a refusal with code 3 where the result can show it,
// and an address where nobody listens. After each call both the returned value and the client's
// SALIDA are checked, the latter against the row's Rule.
TEST_F(MethodTable, SuccessServiceCodeAndDeadAddress)
{
    TDocServicePeer storage(TDocServicePeer::Storage);
    TDocServicePeer integration(TDocServicePeer::Integration);
    // Nothing listens on this port, so the connection is refused at once and the test need not
    // wait for a time-out.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/svc").arg(ClosedPort());
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.Method);
        TDocServicePeer& peer = row.Integration ? integration : storage;
        const QString op = QLatin1String(row.Operation);

        // Success.
        TDocReply ok;
        // Text rows get a Salida reply too: their method returns the description of that reply.
        ok.What = row.What == Kind::Bytes ? TDocReply::Bytes
                  : row.What == Kind::Int ? TDocReply::Int
                                          : TDocReply::Salida;
        // The operation name is part of the reply, so an answer meant for another operation would
        // not match.
        ok.Text = "ok:" + op;
        ok.Data = "bytes:" + op.toUtf8();
        ok.IntValue = 42;
        peer.Script(op, ok);
        // Drops what earlier rows sent, so the count below belongs to this call alone.
        peer.ClearRequests();
        Outcome o = row.Call(peer.Url());
        const auto requests = peer.Requests();
        // Exactly one request means no retry and no extra call beforehand. It is an ASSERT because
        // the next lines index the list.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].Operation, op);
        // An empty name means the operation must send no header at all. Otherwise the first
        // header's name tells which key record was sent, for example EMPRESA or RADICADO.
        if (QByteArray(row.FirstHeader).isEmpty()) {
            EXPECT_TRUE(requests[0].Headers.isEmpty());
        } else {
            ASSERT_FALSE(requests[0].Headers.isEmpty());
            EXPECT_EQ(requests[0].Headers[0].Name, QLatin1String(row.FirstHeader));
            EXPECT_EQ(requests[0].Headers[0].Ns, "Vantrel.MTOM.Documentation");
        }
        switch (row.What) {
            case Kind::Salida:
                EXPECT_EQ(o.Code, 0);
                EXPECT_EQ(o.Text, "ok:" + op);
                break;
            case Kind::Text:
                EXPECT_EQ(o.Text, "ok:" + op);
                break;
            case Kind::Bytes:
                EXPECT_EQ(o.Bytes, "bytes:" + op.toUtf8());
                break;
            case Kind::Int:
                EXPECT_EQ(o.Int, 42);
                break;
        }
        // A row with Yes or UnlessFailed ends with code 0 and the reply's text; one with No or
        // FailureOnly must still show 99 and "before".
        const bool copiesOnSuccess = row.Salida == Rule::Yes || row.Salida == Rule::UnlessFailed;
        EXPECT_EQ(o.SalidaCode, copiesOnSuccess ? 0 : 99);
        EXPECT_EQ(o.SalidaText, copiesOnSuccess ? "ok:" + op : QStringLiteral("before"));

        // A service code other than 0 passes through unchanged.
        if (row.What == Kind::Salida || row.What == Kind::Text) {
            // Bytes and Int replies have no service code, so those rows skip this step.
            TDocReply refused;
            refused.Code = 3;
            refused.Text = "rechazado";
            peer.Script(op, refused);
            o = row.Call(peer.Url());
            if (row.What == Kind::Salida) {
                EXPECT_EQ(o.Code, 3);
                EXPECT_EQ(o.Text, "rechazado");
                // Even under UnlessFailed the 3 is copied: a refusal is still an answer, not a
                // failed call.
                EXPECT_EQ(o.SalidaCode, copiesOnSuccess ? 3 : 99);
            } else {
                // A text method has no way to return the code, so it gives an empty text and not
                // the refusal's message.
                EXPECT_EQ(o.Text, "");
            }
        }

        // A dead address: never an exception.
        o = row.Call(dead);
        // Under UnlessFailed the mark 99 survives here although the answers above were copied;
        // under FailureOnly it is replaced by -1 for the first time.
        const bool copiesOnFailure = row.Salida == Rule::Yes || row.Salida == Rule::FailureOnly;
        switch (row.What) {
            case Kind::Salida:
                // -1 is the clients' own code for a call that failed, and the description must say
                // something about it.
                EXPECT_EQ(o.Code, -1);
                EXPECT_FALSE(o.Text.isEmpty());
                break;
            case Kind::Text:
                EXPECT_EQ(o.Text, "");
                break;
            case Kind::Bytes:
                EXPECT_TRUE(o.Bytes.isEmpty());
                break;
            case Kind::Int:
                // The failure value of an integer result is -1 too, so it cannot be taken for a
                // valid 0.
                EXPECT_EQ(o.Int, -1);
                break;
        }
        EXPECT_EQ(o.SalidaCode, copiesOnFailure ? -1 : 99);
        if (copiesOnFailure)
            EXPECT_FALSE(o.SalidaText.isEmpty());
        // Several rows share an operation, such as LoadInIntegrationServer, so a script left
        // behind could answer a later row.
        peer.ClearScripts();
    }
}

// A reply can arrive and still hold no usable result. The client must turn that into code -1 with
// a message, both in the returned object and in SALIDA, in the same way as a lost connection.
TEST_F(MethodTable, FaultsAndMissingResultsBecomeMinusOne)
{
    TDocServicePeer peer;
    struct Case {
        const char* name;
        TDocReply reply;
        QString message;
    };
    TDocReply fault;
    fault.What = TDocReply::Fault;
    fault.Text = "Objeto no encontrado";
    // A result element marked nil and one left out altogether are different XML, but the client
    // must report both with the same message, which names the missing element.
    TDocReply nil;
    nil.What = TDocReply::NilResult;
    TDocReply absent;
    absent.What = TDocReply::AbsentResult;
    // The counterpart that must succeed: a normal result sent as MTOM, the multipart form, has to
    // be read like a plain one.
    TDocReply mtom;
    mtom.Mtom = true;
    mtom.Code = 0;
    mtom.Text = "por MTOM";
    for (const Case& c : {Case{"fault", fault, "Objeto no encontrado"},
                          Case{"nil", nil, "The service sent no ViewListOfAttachmentsResult"},
                          Case{"absent", absent, "The service sent no ViewListOfAttachmentsResult"},
                          Case{"mtom", mtom, "por MTOM"}}) {
        SCOPED_TRACE(c.name);
        peer.Script("ViewListOfAttachments", c.reply);
        TMTOMDBStoreNativeObject client;
        client.URL = peer.Url();
        const auto r = client.ViewListOfAttachments();
        // The MTOM case keeps the default reply kind, Salida, so it is the one expected to give 0;
        // the other three give -1.
        EXPECT_EQ(r->CODIGO_SALIDA(), c.reply.What == TDocReply::Salida ? 0 : -1);
        EXPECT_EQ(r->DESCRIPCION_SALIDA(), c.message);
        EXPECT_EQ(client.SALIDA().DESCRIPCION_SALIDA(), c.message);
    }
    // Bytes over MTOM read as the raw part.
    TDocReply bytes;
    bytes.What = TDocReply::Bytes;
    bytes.Mtom = true;
    // The cast keeps the low byte, so the data runs through all 256 values, zero included: i = 37
    // gives 259, stored as 3. Treating the part as text would damage it.
    for (int i = 0; i < 3000; ++i)
        bytes.Data += char(i * 7);
    peer.Script("GetFileFromNativeStorage", bytes);
    TMTOMDBStoreNativeObject client;
    client.URL = peer.Url();
    EXPECT_EQ(client.GetFileFromNativeStorage(), bytes.Data);
}

// ---------------------------------------------------------------- store

TEST_F(MethodTable, AttachmentsWindowSequenceAgainstTheStore)
{
    // No reply is scripted here, so the peer answers from its own file store, and each step works
    // on what the previous ones left there.
    TDocServicePeer peer;
    QTemporaryDir dir;
    const QString src = dir.filePath("informe.pdf");
    // 1500 bytes are one full block of 1024 and a part of 476, so the upload has to read past the
    // first block.
    QByteArray content;
    for (int i = 0; i < 1500; ++i)
        content += char(i);
    {
        // The inner scope closes the file, which writes out its buffer before the upload reads it
        // back.
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Uploads the same source file under a given name with a new client and returns the
    // description, which on success carries the GUID of the attachment set. An empty GUID asks for
    // a new set; a known one adds to it.
    auto upload = [&](const QString& guid, const QString& name, int tipo) {
        TMTOMDBStoreNativeObject c;
        c.URL = peer.Url();
        c.DATA.EMPRESA = 1;
        c.DATA.GUID = guid;
        c.DATA.ARCHIVO = name;
        c.DATA.PROGRAMA = "NOM001";
        c.DATA.TABLA = "NO_EMPLE";
        c.DATA.TIPO = tipo;
        c.LoadFileOnNativeStorage(c.FileToByteArray(src));
        EXPECT_EQ(c.SALIDA().CODIGO_SALIDA(), 0);
        return c.SALIDA().DESCRIPCION_SALIDA();
    };
    const QString guid = upload(QString(), "informe.pdf", 3);
    // 36 characters are the 32 hex digits and 4 hyphens of a GUID without braces. ASSERT, since
    // all later steps need it.
    ASSERT_EQ(guid.size(), 36);
    // GUID is the seventh element of T_KEY_ATACHINFO, hence index 6. The first upload must send it
    // empty, not leave it out.
    EXPECT_TRUE(peer.LastRequest().Headers[6].Name == "GUID" && peer.LastRequest().Headers[6].Text.isEmpty());
    // The same GUID comes back, so the second file joined the first one's set. The & in its name
    // tests the escaping further down.
    EXPECT_EQ(upload(guid, "anexo & copia.pdf", 4), guid);

    TMTOMDBStoreNativeObject list;
    list.URL = peer.Url();
    list.KEY.EMPRESA = 1;
    list.KEY.GUID = guid;
    list.ViewListOfAttachments();
    ASSERT_EQ(list.SALIDA().CODIGO_SALIDA(), 0);
    const QString xml = list.SALIDA().DESCRIPCION_SALIDA();
    // The list is itself XML carried as text inside the reply. After the client has undone the
    // outer escaping, the & in the name must still read &amp;, or the list could not be parsed.
    // The second file has number 2.
    EXPECT_TRUE(xml.contains(
        "<ADJ_CONT>2</ADJ_CONT><ADJ_NOMB>anexo &amp; copia.pdf</ADJ_NOMB><TIP_DOCU>4</TIP_DOCU>"))
        << xml.toStdString();
    // Download and delete identify the set by this number and not by the GUID, so it is taken from
    // the store for INFO.KEY.
    const int rad = peer.Files()[guid][0].RadCont;

    TMTOMDBStoreNativeObject get;
    get.URL = peer.Url();
    get.INFO.EMPRESA = 1;
    get.INFO.KEY = rad;
    // KEY picks the set and CURRENT the file in it: 2 is the second upload. Both uploads had the
    // same content, so the comparison below holds for either file.
    get.INFO.CURRENT = 2;
    const QString target = dir.filePath("bajado.pdf");
    get.ByteArrayToFile(get.GetFileFromNativeStorage(), target);
    QFile back(target);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), content);

    // Uses the INFO set for the download, so it removes file 2 and leaves one.
    get.DropFileOnNativeStorage();
    EXPECT_EQ(get.SALIDA().CODIGO_SALIDA(), 0);
    EXPECT_EQ(peer.Files()[guid].size(), 1);
    get.DropFileOnNativeStorage();
    EXPECT_EQ(get.SALIDA().CODIGO_SALIDA(), 1);  // already gone
    // File 2 is already gone, so CURRENT points to the remaining file before the whole set is
    // dropped.
    get.INFO.CURRENT = 1;
    get.DropAllFilesOnNativeStorage();
    EXPECT_EQ(get.SALIDA().CODIGO_SALIDA(), 0);
    list.ViewListOfAttachments();
    EXPECT_EQ(list.SALIDA().CODIGO_SALIDA(), 0);
    // An empty set is not an error: listing it gives code 0 and an empty text, which callers must
    // be ready to handle.
    EXPECT_EQ(list.SALIDA().DESCRIPCION_SALIDA(), "");

    // A failed download leaves SALIDA as it was and gives no bytes.
    get.URL = QStringLiteral("http://127.0.0.1:%1/svc").arg(ClosedPort());
    EXPECT_TRUE(get.GetFileFromNativeStorage().isEmpty());
    EXPECT_EQ(list.SALIDA().CODIGO_SALIDA(), 0);
}

TEST_F(MethodTable, EmptyFileSendsAnEmptyParameter)
{
    TDocServicePeer peer;
    QTemporaryDir dir;
    const QString empty = dir.filePath("vacio.txt");
    // Opening for writing creates the file, and the temporary QFile closes it at once, leaving
    // zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    TMTOMDBStoreNativeObject c;
    c.URL = peer.Url();
    c.LoadFileOnNativeStorage(c.FileToByteArray(empty));
    const TDocXml* p = peer.LastRequest().BodyElement.Child("P_ObjectFileSOAP");
    ASSERT_NE(p, nullptr);
    // An empty element stands for a file of no bytes, whereas nil would mean that no file was
    // given; the upload must send the first.
    EXPECT_EQ(p->Text, "");
    EXPECT_FALSE(p->Nil);
}

// ---------------------------------------------------------------- files

TEST(FileBlocks, ReadsAtAndAroundBlockMultiples)
{
    QTemporaryDir dir;
    TMTOMDBStoreNativeObject storage;
    // Both client families read files themselves, so both are checked against the same files.
    THTTPrioClientObject integration;
    // The sizes lie on, just below and just above multiples of 1024, plus 0, 1 and one in
    // mid-block. At an exact multiple such as 2048 there is no short last block to mark the end,
    // and at 2049 one byte is left for a block of its own; a reader that slips there loses or adds
    // bytes.
    for (int size : {0, 1, 1023, 1024, 1025, 1500, 2047, 2048, 2049, 3072}) {
        SCOPED_TRACE(size);
        QByteArray bytes;
        // The size goes into the pattern, so files of neighbouring sizes differ from the first
        // byte: 1023 starts with 255 and 1024 with 0.
        for (int i = 0; i < size; ++i)
            bytes += char((i * 31 + size) & 0xff);
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(size));
        storage.ByteArrayToFile(bytes, path);
        // The size on disk is checked apart from the client's own reader, so that matching
        // mistakes in writing and reading cannot cancel out.
        EXPECT_EQ(QFileInfo(path).size(), size);
        EXPECT_EQ(storage.FileToByteArray(path), bytes);
        EXPECT_EQ(integration.FileToByteArray(path), bytes);
    }
    // Writing truncates a longer file.
    const QString path = dir.filePath("f3072.bin");
    // Relies on the last file of the loop, which is 3072 bytes long. Without truncation, "abc"
    // would be followed by 3069 old bytes.
    integration.ByteArrayToFile("abc", path);
    EXPECT_EQ(storage.FileToByteArray(path), "abc");
}

// Service errors come back as code -1, but local file errors are thrown as EInOutError, so callers
// need a handler around the file methods. A missing folder is not created on writing.
TEST(FileBlocks, FileErrorsRaise)
{
    QTemporaryDir dir;
    TMTOMDBStoreNativeObject c;
    EXPECT_THROW(c.FileToByteArray(dir.filePath("missing.bin")), EInOutError);
    EXPECT_THROW(c.ByteArrayToFile("x", dir.filePath("no/such/folder/x.bin")), EInOutError);
    // Registering the interface on the base class itself raises an error.
    TIntegrationClientCustomObject plain;
    EXPECT_THROW(plain.RegisterInterfaceService(), EInvalidOperation);
}

// ---------------------------------------------------------------- mends

TEST_F(MethodTable, SlowServiceEndsAtTheLowSpeedTimeOut)
{
    // Starts from QuickNet's settings and takes away the total limit, so the low-speed rule is
    // what has to end the call: less than 1024 bytes a second for 1 second.
    TNetSettings s = DefaultNetSettings();
    s.TotalTimeoutMs = 0;
    s.LowSpeedBytesPerSec = 1024;
    s.LowSpeedTimeSec = 1;
    SetDefaultNetSettings(s);
    TDocServicePeer peer;
    TDocReply slow;
    // The reply would come after 20 seconds. Ending in under 10 therefore proves that the client
    // gave up by itself, with ample slack for a slow machine.
    slow.DelayMs = 20000;
    peer.Script("IsServiceOnline", slow);
    TMTOMDBStoreNativeObject c;
    c.URL = peer.Url();
    QElapsedTimer t;
    t.start();
    const auto r = c.IsServiceOnline();
    EXPECT_LT(t.elapsed(), 10000);
    // A time-out is reported like any other failed call: code -1 and a text, no exception.
    EXPECT_EQ(r->CODIGO_SALIDA(), -1);
    EXPECT_FALSE(r->DESCRIPCION_SALIDA().isEmpty());
    peer.Stop();
}

// With no URL set, a client builds its address from the base in OSTRAK_DOC_SERVICE_DEV_BASE or,
// without that variable, from 127.0.0.1. The test checks the resulting paths for both services.
TEST_F(MethodTable, EmptyAddressStaysOnThisMachine)
{
    TDocServicePeer storage;
    TDocServicePeer integration(TDocServicePeer::Integration);
    qputenv("OSTRAK_DOC_SERVICE_DEV_BASE", storage.Url(QString()).toUtf8());
    TMTOMDBStoreNativeObject c;
    EXPECT_EQ(c.IsServiceOnline()->CODIGO_SALIDA(), 0);
    EXPECT_EQ(storage.LastRequest().Path, "/MTOMServiceManager/SMTOMServiceManager.svc");

    // This base ends in a slash and the one above does not; the path must still come out with a
    // single slash.
    qputenv("OSTRAK_DOC_SERVICE_DEV_BASE", integration.Url(QString()).toUtf8() + "/");
    THTTPrioOrfeoClientObject orfeo;
    // Both Orfeo classes are tried because their methods take no address argument, so an empty URL
    // really leads to the default.
    THTTPrioOrfeoBrowseObject browse;
    orfeo.GetInfoSerialToUploadFile();
    EXPECT_EQ(orfeo.SALIDA.CODIGO_SALIDA(), 0);
    EXPECT_EQ(integration.LastRequest().Path, "/SHTTPRIOServiceManager.svc");
    browse.ViewListSerialsBySerie();
    EXPECT_EQ(browse.SALIDA.CODIGO_SALIDA(), 0);
    // Exactly two requests: one from each client, and both reached this peer.
    EXPECT_EQ(integration.Requests().size(), 2);

    // The environment belongs to the whole process and TearDown does not restore it. The checks
    // above are EXPECTs, so a failed one still lets this line run.
    qunsetenv("OSTRAK_DOC_SERVICE_DEV_BASE");
    // Just the address of the proxy is read and no call is made, since with the variable gone
    // there is no test peer behind it.
    EXPECT_EQ(SMTOMServiceManager::GetIMTOMServiceManager()->Proxy().Url(),
              "http://127.0.0.1/MTOMServiceManager/SMTOMServiceManager.svc");
    // With true as argument the default address ends in "?wsdl".
    EXPECT_EQ(SHTTPRIOServiceManager::GetIHTTPRIOServiceManager(true)->Proxy().Url(),
              "http://127.0.0.1/SHTTPRIOServiceManager.svc?wsdl");
}

// One client calls the same HTTPS peer under three conditions: a CA that signed its certificate, a
// CA that did not, and the right CA with a fault as the answer. TearDown puts the CA file setting
// back.
TEST_F(MethodTable, HttpsIsVerifiedAndCredentialsStayOutOfErrors)
{
    const TTlsMaterial& tls = TTlsMaterial::Get();
    TDocServicePeer peer(TDocServicePeer::Integration, tls.CertFile, tls.KeyFile);
    TNetSettings s = DefaultNetSettings();
    s.CAFile = tls.CAFile;
    SetDefaultNetSettings(s);
    THTTPrioClientObject c;
    c.KEY.USUARIO = "jperez";
    c.KEY.PASSWORD = "S3cret!pw";
    auto r = c.DeleteFileByKey(peer.Url());
    EXPECT_EQ(r->CODIGO_SALIDA(), 0);
    // PASSWORD is the eighth element of T_KEY_HEADER, hence index 7. This shows that the password
    // really is sent, which gives the check on the error text below its meaning.
    EXPECT_EQ(peer.LastRequest().Headers[7].Text, "S3cret!pw");

    s.CAFile = tls.OtherCAFile;  // a peer this process must not trust
    // The client object stays the same, so the call must pick up the new CA from the current
    // defaults rather than from those in force when it was created.
    SetDefaultNetSettings(s);
    peer.ClearRequests();
    r = c.DeleteFileByKey(peer.Url());
    EXPECT_EQ(r->CODIGO_SALIDA(), -1);
    // No recorded request means the call ended during the TLS handshake, before the header with
    // the password was sent.
    EXPECT_TRUE(peer.Requests().isEmpty());
    // The description is shown to callers and may end up in logs, so it must not contain the
    // password the client held.
    EXPECT_FALSE(r->DESCRIPCION_SALIDA().contains("S3cret"));

    // A fault that echoes nothing of ours: the message is the fault's own.
    s.CAFile = tls.CAFile;
    SetDefaultNetSettings(s);
    TDocReply fault;
    fault.What = TDocReply::Fault;
    fault.Text = "Acceso denegado";
    peer.Script("", fault);
    r = c.DeleteFileByKey(peer.Url());
    EXPECT_EQ(r->DESCRIPCION_SALIDA(), "Acceso denegado");
}

}  // namespace
