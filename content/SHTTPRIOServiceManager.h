#pragma once
// The document-management integration service contract: its own result
// record pair (T_SALIDA2 / T_SALIDA, in the data-contract namespace
// "http://schemas.datacontract.org/2004/07/HTTPRIOServiceManager"), the
// operation table and the typed proxy IHTTPRIOServiceManager. Calls raise as
// the storage contract's do; an absent integer result reads as 0.

#include "content/SoapContract.h"

namespace SHTTPRIOServiceManager {

inline const QString ServiceNs = QStringLiteral("Vantrel.HTTPRIO.Documentation");
inline const QString DataContractNs =
    QStringLiteral("http://schemas.datacontract.org/2004/07/HTTPRIOServiceManager");

const TServiceContract& Contract();
void RegisterService();
const TRecordType* T_SALIDA_Type();

class T_SALIDA2 : public TContractRecord {
public:
    T_SALIDA2() : TContractRecord(*T_SALIDA_Type()) {}
    OSTRAK_CONTRACT_INT(CODIGO_SALIDA)
    OSTRAK_CONTRACT_TEXT(DESCRIPCION_SALIDA)
};
class T_SALIDA : public T_SALIDA2 {};

using PSalida = std::unique_ptr<T_SALIDA2>;

class IHTTPRIOServiceManager {
public:
    static constexpr const char* IID = "{63664007-0552-36F4-6FF1-E7323B5501B5}";
    explicit IHTTPRIOServiceManager(std::unique_ptr<TServiceProxy> proxy) : m_proxy(std::move(proxy)) {}
    TServiceProxy& Proxy() { return *m_proxy; }

    PSalida DeleteFileByKey();
    PSalida GetFileNameByKey();
    QByteArray GetFileUploadByKey();
    PSalida LoadInSGDServerWithSerial(const QByteArray& P_ObjectFileSOAP);
    PSalida LoadInIntegrationServer(const QByteArray& P_ObjectFileSOAP);
    PSalida GetInfoSerialToUploadFile();
    int GetInterfaceInstalledOnServer();
    PSalida GetURLDocumentViewerOnServer();
    PSalida IsServiceOnline();
    PSalida ViewListSerialsBySerie();
    PSalida ViewListSerialsByDependency();
    PSalida GetInfoDocumentBySerie();
    PSalida GetInfoExpedienteBySerie();

private:
    std::unique_ptr<TServiceProxy> m_proxy;
    PSalida Rec(const QString& op, const QList<TSoapArg>& args = {});
};

std::unique_ptr<IHTTPRIOServiceManager> GetIHTTPRIOServiceManager(
    bool useWSDL = false, const QString& address = QString(), std::shared_ptr<TSoapClient> client = nullptr);

}  // namespace SHTTPRIOServiceManager
