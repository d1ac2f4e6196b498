// The two document-service contracts on the wire: SOAP action, body element
// and its parameters with their namespaces, unspecified members left out,
// message operations, and the reading of record, byte and integer results
// whether nil, absent, faulted or sent over MTOM. Also the factories'
// addresses (plain, WSDL, given SOAP client) and the registration guard.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "content/IntegrationClientLibrary.h"
#include "content/MTOMClientLibrary.h"
#include "content/SHTTPRIOServiceManager.h"
#include "content/SMTOMServiceManager.h"
#include "support/DocServicePeer.h"
#include "support/NetPeers.h"

using namespace SMTOMServiceManager;

namespace {

// Two namespaces are kept apart: operation elements and plain parameters sit in kSvc, while record
// parameters and their members sit in kDc.
const QString kDc = QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager");
const QString kSvc = QStringLiteral("Vantrel.MTOM.Documentation");

// One row per kind of call. op serves twice, as the tail of the SOAP action and as the name of the
// body element. firstText is not looked at for a nil parameter or for an operation without
// parameters.
struct WireCase {
    const char* name;
    std::function<void(IMTOMServiceManager&)> call;
    QString op;
    QStringList params;   // body element's children
    QString paramNs;      // namespace of the first parameter
    QStringList members;  // children of the first parameter
    QString firstText;    // text of the first parameter (leaf) or first member
};

TEST(StorageContract, WireFormOfEachOperationKind)
{
    // The rows' lambdas capture the records by reference and hand over raw pointers, so key, file
    // and detail must live until the loop has finished.
    TDocServicePeer peer;
    auto key = std::make_unique<T_KEY_COPY_ATACHMENT2>();
    key->SetEMPRESA(3);
    key->SetPARENT(QString());  // specified though empty
    auto file = std::make_unique<T_FILE_DATABASE2>();
    // FILE_ is set before EMPRESA, yet the row expects EMPRESA first: the order on the wire does
    // not follow the order of the setters.
    file->SetFILE_("acta.pdf");
    file->SetEMPRESA(9);
    auto detail = std::make_unique<T_KEY_DETAIL_ATACHMENT2>();
    detail->SetHEADER(-2);

    // The byte sample starts with a zero byte, so its length of 8 is given explicitly; as a plain
    // C string it would end up empty. Its expected text is the base64 form, AAH/IGhvbGE=.
    const WireCase cases[] = {
        {"bytes parameter",
         [](IMTOMServiceManager& p) { p.LoadFileOnNativeStorageLumeria(QByteArray("\x00\x01\xff hola", 8)); },
         "LoadFileOnNativeStorageLumeria",
         {"P_ObjectFileSOAP"},
         kSvc,
         {},
         QString::fromLatin1(QByteArray("\x00\x01\xff hola", 8).toBase64())},
        {"three texts",
         [](IMTOMServiceManager& p) { p.SetImpersonationAppSettings("u", "<p&>", ""); },
         "SetImpersonationAppSettings",
         {"USER", "PASSWORD", "DOMAIN"},
         kSvc,
         {},
         "u"},
        {"record, unspecified members absent",
         [&](IMTOMServiceManager& p) { p.CopyFileOnNativeStorage(key.get()); },
         "CopyFileOnNativeStorage",
         {"P_KEY_COPY"},
         kDc,
         {"EMPRESA", "PARENT"},
         "3"},
        {"FILE_ travels as FILE",
         [&](IMTOMServiceManager& p) { p.CreateTemplateOnProvider(file.get()); },
         "CreateTemplateOnProvider",
         {"_infoFile"},
         kDc,
         {"EMPRESA", "FILE"},
         "9"},
        {"record into a bytes result",
         [&](IMTOMServiceManager& p) { p.GetFileFromNativeStorageW(detail.get()); },
         "GetFileFromNativeStorageW",
         {"P_KEY_FILE"},
         kDc,
         {"HEADER"},
         "-2"},
        {"nil record",
         [](IMTOMServiceManager& p) { p.ViewListOfAttachmentsW(nullptr); },
         "ViewListOfAttachmentsW",
         {"P_KEY_FILE"},
         kDc,
         {},
         ""},
        {"no parameter", [](IMTOMServiceManager& p) { p.Version(); }, "Version", {}, QString(), {}, ""},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With false the second argument is the service address itself and no WSDL is read. Each
        // row gets its own proxy, so no proxy state passes from one row to the next.
        auto proxy = GetIMTOMServiceManager(false, peer.Url());
        c.call(*proxy);
        const TDocRequest r = peer.LastRequest();
        // The action is namespace, interface and operation joined by slashes, for example
        // Vantrel.MTOM.Documentation/IMTOMServiceManager/Version.
        EXPECT_EQ(r.Action, "Vantrel.MTOM.Documentation/IMTOMServiceManager/" + c.op.toUtf8());
        EXPECT_TRUE(r.ContentType.startsWith("text/xml"));
        EXPECT_TRUE(r.Headers.isEmpty());
        EXPECT_EQ(r.BodyElement.Name, c.op);
        EXPECT_EQ(r.BodyElement.Ns, kSvc);
        // The lists are compared in order, so a parameter sent in the wrong place fails just like
        // a missing one.
        EXPECT_EQ(r.BodyElement.ChildNames(), c.params);
        // Version sends an element without children, so reading Children[0] below would go out of
        // range.
        if (c.params.isEmpty())
            continue;
        const TDocXml& first = r.BodyElement.Children[0];
        EXPECT_EQ(first.Ns, c.paramNs);
        // For texts, bytes and nil the expected list is empty, which also proves that a leaf
        // carries no child elements.
        EXPECT_EQ(first.ChildNames(), c.members);
        for (const TDocXml& m : first.Children)
            EXPECT_EQ(m.Ns, kDc);
        // The nil row has no members either, so it must be picked out before the leaf branch,
        // which would compare only its empty text and never look at the nil mark. QLatin1String
        // makes this a comparison of characters, not of pointers.
        if (c.name == QLatin1String("nil record"))
            EXPECT_TRUE(first.Nil);
        else if (c.members.isEmpty())
            EXPECT_EQ(first.Text, c.firstText);
        else
            EXPECT_EQ(first.Children[0].Text, c.firstText);
    }
    // The texts went out escaped and came back whole.
    auto proxy = GetIMTOMServiceManager(false, peer.Url());
    // The loop checks the text of the first parameter only, so the password with its markup
    // characters is checked here, at index 1.
    proxy->SetImpersonationAppSettings("u", "<p&>", "");
    EXPECT_EQ(peer.LastRequest().BodyElement.Children[1].Text, "<p&>");
}

TEST(StorageContract, MessageOperationsSendTheRecordAloneAndReadTheReplyBack)
{
    // In a message operation the record itself is the body element, with no wrapper named after
    // the operation, and the same object is filled from the reply.
    TDocServicePeer peer;
    TDocReply reply;
    reply.What = TDocReply::Raw;
    // The reply leaves out InfoFile and adds InfoMessage, so one call shows both a member being
    // kept and a member being created.
    reply.RawBody =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<ObjectFileSOAP xmlns=\"Vantrel.MTOM.Documentation\" xmlns:a=\"" +
        kDc.toUtf8() +
        "\">"
        "<InfoMessage><a:CODIGO_SALIDA>0</a:CODIGO_SALIDA><a:DESCRIPCION_SALIDA>guardado</"
        "a:DESCRIPCION_SALIDA>"
        "</InfoMessage><ObjectFile>" +
        QByteArray("firmado").toBase64() +
        "</ObjectFile>"
        "<OptionsFile>SaveToService</OptionsFile></ObjectFileSOAP></s:Body></s:Envelope>";
    peer.Script("LoadFileInServer", reply);

    ObjectFileSOAP msg;
    auto info = std::make_unique<T_INFO_FILE2>();
    // This is 2^53 + 1, which a double cannot hold: a detour through floating point would send
    // 9007199254740992.
    info->SetIDENTIFICACION_EMPLEADO(9007199254740993LL);
    info->SetNOMBRE_ARCHIVO("x.pdf");
    msg.SetInfoFile(std::move(info));
    msg.SetObjectFile("crudo");
    msg.SetOptionsFile(T_OPTIONS::SaveToDataFile);
    GetIMTOMServiceManager(false, peer.Url())->LoadFileInServer(msg);

    const TDocRequest r = peer.LastRequest();
    EXPECT_EQ(r.Operation, "LoadFileInServer");
    // The body names the record, not the operation, so the operation has to be checked separately
    // through r.Operation.
    EXPECT_EQ(r.BodyElement.Name, "ObjectFileSOAP");
    EXPECT_EQ(r.BodyElement.Ns, kSvc);
    // InfoMessage was never set and is therefore missing from the request; the same holds for the
    // unset members of InfoFile below.
    EXPECT_EQ(r.BodyElement.ChildNames(), QStringList({"InfoFile", "ObjectFile", "OptionsFile"}));
    EXPECT_EQ(r.BodyElement.Child("InfoFile")->Ns, kDc);
    EXPECT_EQ(r.BodyElement.Child("InfoFile")->ChildNames(),
              QStringList({"IDENTIFICACION_EMPLEADO", "NOMBRE_ARCHIVO"}));
    EXPECT_EQ(r.BodyElement.Child("InfoFile")->Children[0].Text, "9007199254740993");
    EXPECT_EQ(r.BodyElement.Child("OptionsFile")->Text, "SaveToDataFile");

    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(msg.InfoMessage(), nullptr);
    EXPECT_EQ(msg.InfoMessage()->DESCRIPCION_SALIDA(), "guardado");
    EXPECT_EQ(msg.ObjectFile(), "firmado");
    EXPECT_EQ(msg.OptionsFile(), T_OPTIONS::SaveToService);
    EXPECT_EQ(msg.InfoFile()->NOMBRE_ARCHIVO(), "x.pdf");  // not in the reply: kept
}

// The save option is the contracts' one enumerated member: an answer's value
// is read by its name, and a name this version does not list (a newer
// service's option, an ordinal, another spelling, nothing) is refused with
// the element and the text in the error, leaving the caller's record as it
// was. A value the contract does not list is not sent either.
TEST(StorageContract, EnumeratedMembersTakeOnlyTheirListedNames)
{
    TDocServicePeer peer;
    // Replaces the scripted reply with one holding the given OptionsFile markup. It takes raw XML
    // rather than a value so that a nil element can be passed too; the i prefix is declared on the
    // envelope for that.
    auto answer = [&](const QByteArray& options) {
        TDocReply reply;
        reply.What = TDocReply::Raw;
        reply.RawBody =
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>"
            "<ObjectFileSOAP xmlns=\"Vantrel.MTOM.Documentation\" xmlns:a=\"" +
            kDc.toUtf8() +
            "\"><InfoMessage><a:CODIGO_SALIDA>0</a:CODIGO_SALIDA></InfoMessage>"
            "<ObjectFile>" +
            QByteArray("firmado").toBase64() + "</ObjectFile>" + options +
            "</ObjectFileSOAP></s:Body></s:Envelope>";
        peer.Script("LoadFileInServer", reply);
    };
    // The starting values differ from the reply's: "crudo" against "firmado", and no InfoMessage.
    // Any member taken over from an answer is therefore visible.
    auto fresh = [] {
        auto msg = std::make_unique<ObjectFileSOAP>();
        msg->SetObjectFile("crudo");
        msg->SetOptionsFile(T_OPTIONS::SaveToDataFile);
        return msg;
    };
    auto proxy = GetIMTOMServiceManager(false, peer.Url());

    // The last row shows that white space around a name is ignored when reading; the name sent
    // back is the trimmed one.
    const struct {
        const char* wire;
        T_OPTIONS read;
    } listed[] = {
        {"SaveAll", T_OPTIONS::SaveAll},
        {"SaveToData", T_OPTIONS::SaveToData},
        {"SaveToDataFile", T_OPTIONS::SaveToDataFile},
        {"SaveToDataService", T_OPTIONS::SaveToDataService},
        {"SaveToFile", T_OPTIONS::SaveToFile},
        {"SaveToFileService", T_OPTIONS::SaveToFileService},
        {"SaveToService", T_OPTIONS::SaveToService},
        {"\n  SaveToFile  ", T_OPTIONS::SaveToFile},
    };
    for (const auto& c : listed) {
        SCOPED_TRACE(c.wire);
        answer(QByteArray("<OptionsFile>") + c.wire + "</OptionsFile>");
        auto msg = fresh();
        ASSERT_NO_THROW(proxy->LoadFileInServer(*msg));
        EXPECT_EQ(msg->OptionsFile(), c.read);
        // The SaveToDataFile row equals the starting value, so for that row it is this check that
        // shows the answer was really read.
        EXPECT_EQ(msg->ObjectFile(), "firmado");
        // What goes out is the name again.
        msg->SetOptionsFile(c.read);
        proxy->LoadFileInServer(*msg);
        EXPECT_EQ(peer.LastRequest().BodyElement.Child("OptionsFile")->Text,
                  QString::fromUtf8(c.wire).trimmed());
    }

    // An empty element and a nil one give the same error, with nothing between the quotes. Two
    // names in one element count as one unknown text and are not split.
    const struct {
        const char* name;
        QByteArray element;
        QString text;  // as the error quotes it
    } unlisted[] = {
        {"a newer service's option", "<OptionsFile>SaveToCloud</OptionsFile>", "SaveToCloud"},
        {"another spelling", "<OptionsFile>savetoservice</OptionsFile>", "savetoservice"},
        {"the ordinal", "<OptionsFile>4</OptionsFile>", "4"},
        {"out of range ordinal", "<OptionsFile>-1</OptionsFile>", "-1"},
        {"two flags", "<OptionsFile>SaveToData SaveToFile</OptionsFile>", "SaveToData SaveToFile"},
        {"empty", "<OptionsFile></OptionsFile>", ""},
        {"nil", "<OptionsFile i:nil=\"true\"/>", ""},
    };
    for (const auto& c : unlisted) {
        SCOPED_TRACE(c.name);
        answer(c.element);
        auto msg = fresh();
        try {
            proxy->LoadFileInServer(*msg);
            FAIL() << "an unlisted value must be refused";
        } catch (const ENetError& e) {
            // The kind is Protocol, not Fault: the service did answer, but the answer breaks the
            // contract.
            EXPECT_EQ(e.Kind(), TNetErrorKind::Protocol);
            EXPECT_EQ(e.Message(),
                      QStringLiteral("The answer's OptionsFile \"%1\" is not a valid value").arg(c.text));
        }
        // Nothing of the refused answer reached the record.
        EXPECT_EQ(int(msg->OptionsFile()), int(T_OPTIONS::SaveToDataFile));
        // OptionsFile comes last in the reply, after InfoMessage and ObjectFile. A reader that
        // stored members as it met them would already have changed these two before failing, so
        // the whole answer has to be read before the record is touched.
        EXPECT_EQ(msg->ObjectFile(), "crudo");
        EXPECT_EQ(msg->InfoMessage(), nullptr);
    }

    // Sending: an ordinal outside the list never reaches the wire.
    peer.ClearRequests();
    for (int bad : {-1, 7, 99}) {
        SCOPED_TRACE(bad);
        auto msg = fresh();
        msg->SetOptionsFile(T_OPTIONS(bad));
        EXPECT_THROW(proxy->LoadFileInServer(*msg), Exception);
    }
    // The throw alone proves little, since the peer is still scripted with the nil answer, which
    // would be refused as well. The empty request log shows that the calls failed before sending.
    EXPECT_TRUE(peer.Requests().isEmpty());
}

TEST(StorageContract, ReadingResults)
{
    TDocServicePeer peer;
    auto proxy = GetIMTOMServiceManager(false, peer.Url());

    // A missing text reads as an empty string, the same as an empty one sent; only IsSpecified
    // tells the two apart.
    TDocReply noText;
    noText.OmitText = true;
    peer.Script("IsServiceOnline", noText);
    auto r = proxy->IsServiceOnline();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->CODIGO_SALIDA(), 0);
    EXPECT_EQ(r->DESCRIPCION_SALIDA(), "");
    EXPECT_FALSE(r->IsSpecified("DESCRIPCION_SALIDA"));

    // Scripting under an empty name covers more than one operation, and the reply stays in place
    // for repeated calls until it is replaced. Nil gives a null record or an empty byte array, not
    // an error.
    TDocReply nil;
    nil.What = TDocReply::NilResult;
    peer.Script("", nil);
    EXPECT_EQ(proxy->Version(), nullptr);
    EXPECT_TRUE(proxy->GetFileUploadFromDataBase().isEmpty());
    // A response without its result element reads the same as a nil result.
    TDocReply absent;
    absent.What = TDocReply::AbsentResult;
    peer.Script("", absent);
    EXPECT_EQ(proxy->Version(), nullptr);
    EXPECT_TRUE(proxy->GetFileFromStorageGUID(nullptr).isEmpty());

    // The data is 4096 zero bytes plus "fin", 4099 in all: the zeros would expose a reader that
    // stops at the first one, and the ending shows that the tail arrived.
    TDocReply bytes;
    bytes.What = TDocReply::Bytes;
    bytes.Mtom = true;
    bytes.Data = QByteArray(4096, '\0') + "fin";
    peer.Script("", bytes);
    EXPECT_EQ(proxy->GetFileUploadFromDataBase(), bytes.Data);

    // The fault's text becomes the error's message unchanged, and the kind sets it apart from a
    // malformed answer.
    TDocReply fault;
    fault.What = TDocReply::Fault;
    fault.Text = "El GUID no existe";
    peer.Script("", fault);
    try {
        proxy->ViewListOfAttachments();
        FAIL() << "a fault must raise";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::Fault);
        EXPECT_EQ(e.Message(), "El GUID no existe");
    }

    // "cero" is not a number. It must raise rather than read as 0, the code the other replies here
    // carry.
    TDocReply bad;
    bad.What = TDocReply::Raw;
    bad.RawBody =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><VersionResponse>"
        "<VersionResult><CODIGO_SALIDA>cero</CODIGO_SALIDA></VersionResult></VersionResponse>"
        "</s:Body></s:Envelope>";
    peer.Script("", bad);
    EXPECT_THROW(proxy->Version(), ENetError);
}

TEST(IntegrationContract, WireAndResults)
{
    TDocServicePeer peer(TDocServicePeer::Integration);
    auto proxy = SHTTPRIOServiceManager::GetIHTTPRIOServiceManager(false, peer.Url());
    proxy->LoadInSGDServerWithSerial("abc");
    TDocRequest r = peer.LastRequest();
    EXPECT_EQ(r.Action, "Vantrel.HTTPRIO.Documentation/IHTTPRIOServiceManager/LoadInSGDServerWithSerial");
    EXPECT_EQ(r.BodyElement.Ns, "Vantrel.HTTPRIO.Documentation");
    EXPECT_EQ(r.BodyElement.ChildNames(), QStringList{"P_ObjectFileSOAP"});
    // Nothing is scripted yet, so 7 and the operation names are the peer's default answers. An
    // operation's own name coming back shows that the result belongs to the call made.
    EXPECT_EQ(proxy->GetInterfaceInstalledOnServer(), 7);
    EXPECT_EQ(proxy->GetFileUploadByKey(), "GetFileUploadByKey");
    auto s = proxy->GetInfoExpedienteBySerie();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->DESCRIPCION_SALIDA(), "GetInfoExpedienteBySerie");
    EXPECT_EQ(s->Type().Namespace, "http://schemas.datacontract.org/2004/07/HTTPRIOServiceManager");
    TDocReply absent;
    absent.What = TDocReply::AbsentResult;
    peer.Script("", absent);
    // An absent integer reads as 0, so the caller cannot tell it from a real 0.
    EXPECT_EQ(proxy->GetInterfaceInstalledOnServer(), 0);
}

TEST(Factories, WsdlGivenClientAndRegistration)
{
    TDocServicePeer peer;
    peer.SetWsdl("SMTOMServiceManager", "BasicHttpBinding_IMTOMServiceManager", peer.Url("/real"));
    // With true the address is that of the WSDL, and calls go to the endpoint written in it. The
    // two paths differ, so /real in the request shows that the endpoint was taken from there.
    auto proxy = GetIMTOMServiceManager(true, peer.Url("/svc?singleWsdl"));
    EXPECT_EQ(proxy->IsServiceOnline()->CODIGO_SALIDA(), 0);
    EXPECT_EQ(peer.LastRequest().Path, "/real");
    EXPECT_EQ(proxy->Proxy().Url(), peer.Url("/real"));

    TDocServicePeer other(TDocServicePeer::Integration);
    other.SetWsdl("SMTOMServiceManager", "BasicHttpBinding_IMTOMServiceManager", other.Url("/real"));
    // Creating the proxy is outside the EXPECT_THROW: a WSDL lacking the wanted service and port
    // is reported by the first call, not by the factory.
    auto wrong = SHTTPRIOServiceManager::GetIHTTPRIOServiceManager(true, other.Url("/svc?wsdl"));
    EXPECT_THROW(wrong->IsServiceOnline(), ENetError);  // no such service and port there

    // The inner block destroys the proxy before the count is read. A count of 1 means no reference
    // to the given client is left behind, while the address the factory set on it remains.
    auto shared = std::make_shared<TSoapClient>();
    {
        auto p = GetIMTOMServiceManager(false, peer.Url("/given"), shared);
        p->Version();
    }
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(shared->Url(), peer.Url("/given"));

    // Registration binds once; repeats only count and change nothing.
    const int before = ContractLoadCount("IMTOMServiceManager");
    // The count may already have been raised by other code in the process, so the checks compare
    // with this starting value: two objects built, two more loads.
    ASSERT_GE(before, 1);
    MTOMClientLibrary::TMTOMDBStoreNativeObject a, b;
    EXPECT_EQ(ContractLoadCount("IMTOMServiceManager"), before + 2);
    // Comparing addresses shows that the repeats left the same contract object registered, not an
    // equal copy.
    EXPECT_EQ(RegisteredContract("IMTOMServiceManager"), &Contract());
    // Record types are found by wire namespace and wire name, here T_FILE_DATABASE without the
    // class's final 2. The message record is registered under kSvc instead of kDc.
    EXPECT_EQ(RegisteredRecordType(kDc, "T_FILE_DATABASE"), T_FILE_DATABASE_Type());
    EXPECT_EQ(RegisteredRecordType(kSvc, "ObjectFileMTOM"), ObjectFileMTOM_Type());
    // These totals must be changed along with the contracts whenever an operation is added or
    // removed.
    EXPECT_EQ(Contract().Operations.size(), 40);
    EXPECT_EQ(SHTTPRIOServiceManager::Contract().Operations.size(), 13);
    MTOMClientLibrary::RegisterInterfaceService();
    EXPECT_GE(ContractLoadCount("IHTTPRIOServiceManager"), 1);
    EXPECT_NE(MTOMClientLibrary::GetHTTPrioClientObject(), nullptr);
}

TEST(Attachment, MtomWritesAnXopInclude)
{
    MTOMClientLibrary::TSOAPAttachmentMTOM att;
    att.Data = "contenido binario";
    TSoapEnvelope env;
    TSoapElement& body = env.AddBody(kSvc, "Subir");
    att.WriteTo(body, kSvc, "Archivo");
    const TSoapMessage m = env.WriteMtom();
    // Joined gives the whole message as bytes. Reading it as Latin-1 turns each byte into one
    // character, so binary parts cannot upset the search.
    const QByteArray all = m.Joined();
    // The pattern allows nothing but the Include between the Archivo tags, so content also written
    // inline would make it fail.
    const QRegularExpression include(
        QStringLiteral("<Archivo[^>]*><xop:Include xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
                       "href=\"cid:([^\"]+)\"\\s*/></Archivo>"));
    const auto match = include.match(QString::fromLatin1(all));
    ASSERT_TRUE(match.hasMatch()) << all.toStdString();
    // The reference must be on the Include child, not an href attribute on Archivo itself.
    EXPECT_FALSE(QString::fromLatin1(all).contains(QRegularExpression("<Archivo[^>]*href=")));
    // The content appears as raw bytes in the message; in base64 form this text would not be
    // found.
    EXPECT_TRUE(all.contains("contenido binario"));
}

}  // namespace
