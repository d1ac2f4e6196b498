// The translation service client against a loopback peer: what goes on the
// wire (path, SOAP action, wrapper, members, typed array items), how the
// three client operations read the answers, and every failure turned into
// result 1 with a message.
#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>

#include "PravixAnswers.h"
#include "formsvc/PRAVIXClientLibrary.h"
#include "formsvc/SZWsPravix.h"
#include "platform/core/Variants.h"
#include "platform/net/NetSettings.h"
#include "support/NetPeers.h"
#include "support/QtPrinters.h"

using namespace pravix_test;

namespace {

// The same constant builds the client's address in SetUp and is compared with the path the peer
// received, so the two sides of the check cannot drift apart.
const QString kPath = QStringLiteral("/Pravix/SZWsPravix.svc");
// The text holds quotes and an ampersand, characters XML has to escape, so getting exactly this
// string back in the output shows that escaping is undone once and not twice.
const QString kJson =
    QStringLiteral(R"({"texto":{"traducciones":[{"original":"Aceptar","traducido":"Accept & go"}]}})");

// Gives each test its own peer and client. The time limits, however, live in the process-wide
// default settings, so whatever a test changes there has to be put back or it would reach the
// tests that run after it.
class PravixClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy is taken before anything is changed, and the new settings start from it, so
        // fields other than the two time limits keep their current values.
        m_saved = DefaultNetSettings();
        TNetSettings s = m_saved;
        s.ConnectTimeoutMs = 3000;
        s.TotalTimeoutMs = 20000;
        SetDefaultNetSettings(s);
        // Points the client at this fixture's own peer. Tests that need a closed port or a peer
        // per case call SetURL again, which replaces this address for the calls that follow.
        client.SetURL(peer.Url(kPath));
    }
    // Also undoes changes made halfway through a test, such as the 300 ms limit of the time-out
    // block, because it restores the whole saved record and not single fields.
    void TearDown() override { SetDefaultNetSettings(m_saved); }

    // Members are destroyed in reverse order, so with the peer declared first the client goes away
    // while the peer it talks to still exists.
    THttpPeer peer;
    TPRAVIXClientObject client;
    TNetSettings m_saved;
};

// Nil is checked before the type, so a null item gives "nil" whether or not it carries a type
// attribute. Other items give the attribute as written, prefix included, for example "xsd:int".
QString ItemType(const TSoapNode* item)
{
    return item->IsNil() ? QStringLiteral("nil") : item->Attribute(QStringLiteral("type"));
}

// Runs one successful call and then takes the recorded request apart: first the HTTP part, then
// the wrapper element, then its members in order.
TEST_F(PravixClientTest, EspecificacionSendsLanguageAndProgramAsTextAndTakesTheJson)
{
    peer.Answer(200, Especificacion(0, kJson));
    // Both outputs start with stale text. A call that forgot to write one of them would leave
    // "antes" behind and fail the checks below.
    QVariant out = QStringLiteral("antes");
    QString error = QStringLiteral("antes");
    // The language goes in as a 16-bit integer and must arrive as the plain text 2. ASSERT is used
    // because the checks on the request make no sense after a failed call.
    ASSERT_EQ(client.Especificacion(QVariantList{QVariant::fromValue(qint16(2)), QStringLiteral("NM100")},
                                    out, error),
              0)
        << error.toStdString();
    EXPECT_EQ(error, "");
    // On success the output is an array with one element, the JSON text, and not the bare string.
    EXPECT_EQ(out, QVariant(QVariantList{kJson}));

    const QList<TPeerRequest> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1);
    const TPeerRequest& r = requests[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, kPath.toUtf8());
    // The SOAP action header carries its value in double quotes, so they belong to the expected
    // text. The operation's unusual spelling is part of the wire contract and has to stay the same
    // in the action, the wrapper and the answer.
    EXPECT_EQ(r.Headers.value("soapaction"),
              "\"http://tempuri.org/IZWsPravix/GetEspecificactionByLenguage\"");
    // Only the start is compared, which leaves room for a charset parameter after the media type.
    EXPECT_TRUE(r.Headers.value("content-type").startsWith("text/xml"))
        << r.Headers.value("content-type").data();
    const TReceived body = Read(r);
    ASSERT_NE(body.Wrapper, nullptr);
    EXPECT_EQ(body.Wrapper->Name(), "GetEspecificactionByLenguage");
    EXPECT_EQ(body.Wrapper->Namespace(), PravixNs::Target);
    QStringList members;
    // Each member is flattened to name=text@namespace, so one list comparison checks order, value
    // and namespace together. The first one becomes "LangId=2@" followed by the target namespace.
    for (const TSoapNode* c : body.Wrapper->Children())
        members << c->Name() + '=' + c->Text() + '@' + c->Namespace();
    EXPECT_EQ(members, (QStringList{"LangId=2@" + PravixNs::Target, "ProgramId=NM100@" + PravixNs::Target}));
}

// Sends one answer per row through the same client, so a failed call must also leave the client
// usable for the next row.
TEST_F(PravixClientTest, EspecificacionOutcomes)
{
    // errorHas has three meanings: nullptr demands an empty error, an empty string demands some
    // message without fixing its wording, and other text must occur in the message.
    struct Case {
        const char* what;
        TPeerAnswer answer;
        int result;
        const char* errorHas;  // nullptr: no error text
    };
    // Builds an answer with an XML content type unless told otherwise. The 404 row passes
    // text/html, as a web server's own error page would.
    auto answer = [](int status, const QByteArray& body, const QByteArray& type = "text/xml; charset=utf-8") {
        TPeerAnswer a;
        a.Status = status;
        a.Body = body;
        a.ContentType = type;
        return a;
    };
    // Exit code 7 is the service's own answer: it is passed on unchanged with no error text. The
    // other rows are failures of transport, SOAP or reading, and these share result 1 with a
    // message that explains them.
    const Case cases[] = {
        {"an exit code other than 0 is the result", answer(200, Especificacion(7, kJson)), 7, nullptr},
        {"a SOAP fault", FaultAnswer(QStringLiteral("Programa 'XX' desconocido")), 1,
         "Programa 'XX' desconocido"},
        {"an HTTP error", answer(404, "<html>no</html>", "text/html"), 1, "404"},
        {"an answer that is no XML", answer(200, "esto no es xml"), 1, ""},
        {"an answer without its result",
         answer(200, Envelope("<GetEspecificactionByLenguageResponse xmlns=\"http://tempuri.org/\"/>")), 1,
         "GetEspecificactionByLenguage"},
        {"the answer of another operation",
         answer(200, Envelope("<TranslateResponse xmlns=\"http://tempuri.org/\"/>")), 1,
         "GetEspecificactionByLenguageResponse"},
        {"an exit code that is no number",
         answer(200,
                Envelope("<GetEspecificactionByLenguageResponse xmlns=\"http://tempuri.org/\">"
                         "<GetEspecificactionByLenguageResult><ExitCode>cero</ExitCode>"
                         "</GetEspecificactionByLenguageResult></GetEspecificactionByLenguageResponse>")),
         1, "cero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.Answer(c.answer);
        QVariant out = QStringLiteral("antes");
        QString error = QStringLiteral("antes");
        EXPECT_EQ(client.Especificacion(QVariantList{1, "NM100"}, out, error), c.result);
        // Failures still give an array of one element, and that element is an invalid QVariant. A
        // caller can therefore read element 0 without looking at the result first.
        EXPECT_EQ(out, QVariant(QVariantList{QVariant()}));
        if (c.errorHas) {
            // Every string contains the empty string, so for rows that name no wording this check
            // is the one that demands a message.
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorHas))) << error.toStdString();
        } else {
            EXPECT_EQ(error, "");
        }
    }
}

// Covers the two cases in which no answer arrives at all: the connection is refused, or the answer
// takes longer than the total time limit.
TEST_F(PravixClientTest, UnreachableOrSlowServiceGivesOneAndTheMessage)
{
    {
        SCOPED_TRACE("closed port");
        // Nothing listens on this port, so the fixture's peer plays no part and no answer has to
        // be prepared.
        client.SetURL(QStringLiteral("http://127.0.0.1:%1/Pravix").arg(ClosedPort()));
        QVariant out;
        QString error;
        EXPECT_EQ(client.Especificacion(QVariantList{1, "NM100"}, out, error), 1);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(out, QVariant(QVariantList{QVariant()}));
        EXPECT_EQ(client.Diccionario(QVariantList{1}, out, error), 1);
        EXPECT_FALSE(error.isEmpty());
        // The two operations differ on failure. Especificacion has just left a one-element array
        // in this variable, and Diccionario must clear it to an invalid QVariant and not keep the
        // earlier value.
        EXPECT_FALSE(out.isValid());
    }
    {
        SCOPED_TRACE("time-out");
        // Starts from the current defaults, so the 3000 ms connect limit stays and only the total
        // limit drops to 300 ms. The answer is held back for 3000 ms, ten times as long, which
        // makes the outcome clear even on a slow machine.
        TNetSettings s = DefaultNetSettings();
        s.TotalTimeoutMs = 300;
        SetDefaultNetSettings(s);
        TPeerAnswer slow;
        slow.Body = Especificacion(0, kJson);
        slow.DelayMs = 3000;
        peer.Answer(slow);
        // The block above left the client pointing at the closed port, so without this line the
        // call would fail for the wrong reason.
        client.SetURL(peer.Url(kPath));
        QVariant out;
        QString error;
        EXPECT_EQ(client.Especificacion(QVariantList{1, "NM100"}, out, error), 1);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(out, QVariant(QVariantList{QVariant()}));
        // The client gives up long before the delayed answer is due, so the peer is stopped here
        // explicitly and not left with a pending answer.
        peer.Stop();
    }
}

// The list sent and the list answered differ in length and values, so the reading half cannot pass
// by handing the input back.
TEST_F(PravixClientTest, TraducirWritesTypedItemsAndReadsThemBack)
{
    // A UTC time with 250 ms. It is written with three decimals and no zone, as 14:30:15.250, and
    // the answer's shorter 14:30:15.25 must come back as the same instant.
    const QDateTime when(QDate(2026, 3, 1), QTime(14, 30, 15, 250), Qt::UTC);
    // The answer uses the prefixes b, i and x, while the client writes xsd, so reading must not
    // depend on the client's own choice of prefixes. 9000000000 does not fit in 32 bits and shows
    // that a long is kept whole.
    peer.Answer(200,
                Envelope("<TranslateResponse xmlns=\"http://tempuri.org/\">"
                         "<TranslateResult>0</TranslateResult>"
                         "<pDataOUT xmlns:b=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\" "
                         "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         "xmlns:x=\"http://www.w3.org/2001/XMLSchema\">"
                         "<b:anyType i:type=\"x:int\">7</b:anyType>"
                         "<b:anyType i:type=\"x:long\">9000000000</b:anyType>"
                         "<b:anyType i:type=\"x:string\">hola &amp; adiós</b:anyType>"
                         "<b:anyType i:type=\"x:boolean\">false</b:anyType>"
                         "<b:anyType i:type=\"x:double\">1.25</b:anyType>"
                         "<b:anyType i:type=\"x:dateTime\">2026-03-01T14:30:15.25</b:anyType>"
                         "<b:anyType i:nil=\"true\"/>"
                         "<b:anyType>sin tipo</b:anyType>"
                         "</pDataOUT><pStError>aviso</pStError></TranslateResponse>"));
    // The 16-bit 3 is widened to int, whereas 5000000000 lies above 2147483647 and has to go out
    // as long. Null and an empty QVariant are different values here but both become nil items.
    const QVariantList in{QVariant::fromValue(qint16(3)),
                          42,
                          qint64(5000000000LL),
                          QStringLiteral("texto <&>"),
                          true,
                          2.5,
                          when,
                          Null(),
                          QVariant()};
    QVariant out;
    QString error;
    ASSERT_EQ(client.Traducir(in, out, error), 0) << error.toStdString();
    // A message may come with result 0: the service's text is passed on as it is and does not by
    // itself mean failure.
    EXPECT_EQ(error, "aviso");
    const QVariantList got = out.toList();
    ASSERT_EQ(got.size(), 8);
    EXPECT_EQ(got[0], QVariant(7));
    EXPECT_EQ(got[1], QVariant(qint64(9000000000LL)));
    EXPECT_EQ(got[2], QVariant(QStringLiteral("hola & adiós")));
    EXPECT_EQ(got[3], QVariant(false));
    EXPECT_EQ(got[4], QVariant(1.25));
    EXPECT_EQ(got[5].toDateTime(), when);
    // The nil item comes back as Null, and the item without a type attribute is read as a string.
    EXPECT_TRUE(VarIsNull(got[6]));
    EXPECT_EQ(got[7], QVariant(QStringLiteral("sin tipo")));

    const QList<TPeerRequest> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Headers.value("soapaction"), "\"http://tempuri.org/IZWsPravix/Translate\"");
    const TReceived body = Read(requests[0]);
    ASSERT_NE(body.Wrapper, nullptr);
    EXPECT_EQ(body.Wrapper->Name(), "Translate");
    const TSoapNode* data = body.Wrapper->Child(QStringLiteral("pDataIN"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Namespace(), PravixNs::Target);
    QStringList items;
    for (const TSoapNode* item : data->Children()) {
        EXPECT_EQ(item->Name(), "anyType");
        EXPECT_EQ(item->Namespace(), PravixNs::Arrays);
        items << ItemType(item) + ' ' + item->Text();
    }
    // An item becomes its type, a space and its text. Nil items have no text, which leaves the
    // trailing space in "nil ".
    EXPECT_EQ(items, (QStringList{"xsd:int 3", "xsd:int 42", "xsd:long 5000000000", "xsd:string texto <&>",
                                  "xsd:boolean true", "xsd:double 2.5",
                                  "xsd:dateTime 2026-03-01T14:30:15.250", "nil ", "nil "}));
}

// Result 3 comes from the service and is neither turned into 1 nor dropped, and its message
// arrives with it.
TEST_F(PravixClientTest, DiccionarioGivesTheServicesResultTextAndArray)
{
    peer.Answer(200,
                Envelope("<DiccionarioResponse xmlns=\"http://tempuri.org/\">"
                         "<DiccionarioResult>3</DiccionarioResult>"
                         "<pDataOUT xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" i:nil=\"true\"/>"
                         "<pStError>La palabra no existe</pStError></DiccionarioResponse>"));
    QVariant out = QStringLiteral("antes");
    QString error;
    EXPECT_EQ(client.Diccionario(QVariantList{QStringLiteral("casa")}, out, error), 3);
    EXPECT_EQ(error, "La palabra no existe");
    // A nil array in the answer is read as an array without elements, which is not the same as the
    // invalid QVariant a failed call leaves.
    EXPECT_EQ(out, QVariant(QVariantList{}));
    ASSERT_EQ(peer.Requests().size(), 1);
    EXPECT_EQ(peer.Requests()[0].Headers.value("soapaction"),
              "\"http://tempuri.org/IZWsPravix/Diccionario\"");
    EXPECT_EQ(Read(peer.Requests()[0]).Wrapper->Name(), "Diccionario");
}

// Separates input refused before anything is sent from an answer that arrives but cannot be read.
// Both end in result 1 with a message.
TEST_F(PravixClientTest, BadArgumentsAndBadItemsGiveOneWithoutAnswerLeaking)
{
    struct Case {
        const char* what;
        QVariant in;
        QByteArray answer;
        bool sent;
        const char* errorHas;
    };
    // The operation result is 0, so the error can come only from the item: "doce" is declared as
    // int and does not convert.
    const QByteArray badItem = Envelope(
        "<TranslateResponse xmlns=\"http://tempuri.org/\"><TranslateResult>0</TranslateResult>"
        "<pDataOUT><anyType xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "i:type=\"int\">doce</anyType>"
        "</pDataOUT></TranslateResponse>");
    const Case cases[] = {
        {"input that is no array", QVariant(5), badItem, false, ""},
        {"a nested array", QVariantList{QVariantList{1}}, badItem, false, ""},
        {"bytes", QVariantList{QByteArray("ab")}, badItem, false, ""},
        {"an item whose text does not fit its type", QVariantList{1}, badItem, true, "doce"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new peer per row makes the request count belong to that row alone, so 0 really means
        // that nothing was sent.
        THttpPeer local;
        local.Answer(200, c.answer);
        client.SetURL(local.Url(kPath));
        QVariant out = QStringLiteral("antes");
        QString error;
        EXPECT_EQ(client.Traducir(c.in, out, error), 1);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorHas))) << error.toStdString();
        // Even where the service answered with result 0, no partly read array and no stale text
        // may remain in the output.
        EXPECT_FALSE(out.isValid());
        EXPECT_EQ(local.Requests().size(), c.sent ? 1 : 0);
    }
}

// Works on the generated proxy directly, below the client object, to show the difference between a
// member that was set, one set to nil and one left alone.
TEST_F(PravixClientTest, ProxyWritesOnlyWhatWasSetAndReadsTheSharedResultType)
{
    peer.Answer(200, Envelope("<TranslateByAPIResponse xmlns=\"http://tempuri.org/\"><TranslateByAPIResult "
                              "xmlns:a=\"http://schemas.datacontract.org/2004/07/Lumeria.Pravix.Common\">"
                              "<a:Especification>house</a:Especification><a:ExitCode>0</a:ExitCode>"
                              "</TranslateByAPIResult></TranslateByAPIResponse>"));
    // WSDL mode takes the address without its query as the endpoint.
    const auto service = SZWsPravix::GetIZWsPravix(true, peer.Url(kPath) + "?singleWsdl");
    SZWsPravix::TranslateByAPI request;
    request.SetText(QStringLiteral("casa"));
    // Marks the member as present but nil, so it is written as an empty nil element. A member that
    // is not touched leaves no element at all.
    request.SetNil(QStringLiteral("Source"));
    const auto response = service->TranslateByAPI(request);
    ASSERT_NE(response->TranslateByAPIResult(), nullptr);
    EXPECT_EQ(response->TranslateByAPIResult()->Especification(), "house");
    // The exit code sent is 0, which an unset number could also show. IsSpecified tells that the
    // element was really in the answer.
    EXPECT_TRUE(response->TranslateByAPIResult()->IsSpecified(QStringLiteral("ExitCode")));

    ASSERT_EQ(peer.Requests().size(), 1);
    EXPECT_EQ(peer.Requests()[0].Path, kPath.toUtf8());
    const TReceived body = Read(peer.Requests()[0]);
    QStringList members;
    for (const TSoapNode* c : body.Wrapper->Children())
        members << c->Name() + (c->IsNil() ? "=nil" : '=' + c->Text());
    EXPECT_EQ(members, (QStringList{"Text=casa", "Source=nil"}));

    // With WSDL mode off and no address given, the proxy falls back to the built-in development
    // address.
    EXPECT_EQ(SZWsPravix::GetIZWsPravix(false, QString())->Url(), SZWsPravix::DevelopmentAddress);
}

// Registration is shared by the whole process, and tests run earlier may have triggered it
// already, so the counts are compared with values read here and not with fixed numbers.
TEST(PravixRegistration, RegisteringAgainKeepsOneEntryPerTypeWithTheSameValues)
{
    const int types = SZWsPravix::RemotableRegistrationCount();
    const int runs = SZWsPravix::RegisterSZWsPravix();
    {
        // Creating a client registers once more. That makes one run for this object and one for
        // the explicit call below, hence runs + 2, while the number of registered types stays as
        // it was.
        TPRAVIXClientObject again;
    }
    EXPECT_EQ(SZWsPravix::RegisterSZWsPravix(), runs + 2);
    EXPECT_EQ(SZWsPravix::RemotableRegistrationCount(), types);
    // The entry is looked up under its program name, which ends in 2, while the name used in XML
    // does not.
    const SZWsPravix::TRemotableRegistration* shared = SZWsPravix::RemotableRegistration("TServiceResponse2");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->XmlName, "TServiceResponse");
    EXPECT_EQ(shared->Namespace, PravixNs::Common);
    // The registry holds the action without quotes; those seen in the request header are added
    // when the request is written.
    EXPECT_EQ(SZWsPravix::InvokableRegistration().SoapAction("Diccionario"),
              "http://tempuri.org/IZWsPravix/Diccionario");
}

}  // namespace
