// The base form's translation at start-up: finding the language, fetching
// the language text from the translation service and applying it.
#include <typeinfo>

#include "controls/UZLngDefi.h"
#include "formsvc/PRAVIXClientLibrary.h"
#include "formsvc/UCliAncestro.h"
#include "platform/core/DataModule.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"

namespace {

const QString kSqlIdiomaUsuario =
    QStringLiteral("SELECT COD_LANG FROM GN_USUAR WHERE UPPER(COD_USUA) = UPPER(:PST_COD_USUA)");
// COD_EMPR is a number: compared as one (UPPER of a number does not exist on
// the server).
const QString kSqlIdiomaEmpresa =
    QStringLiteral("SELECT COD_LANG FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR");
const QString kSqlServicio =
    QStringLiteral("SELECT WES_URLU FROM GN_WEBSE WHERE UPPER(TIP_SERV) = :PST_TIP_SERV");

qint16 LeerIdioma(TClientDataSet* cds)
{
    cds->Open();
    TField* field = cds->FieldByName(QStringLiteral("COD_LANG"));
    const int code = cds->IsEmpty() || field->IsNull() ? 0 : field->AsInteger();
    cds->Close();
    return qint16(code);
}

TZLngDefi* TraductorEnEjecucion()
{
    if (!gRntmComps)
        return nullptr;
    return qobject_cast<TZLngDefi*>(gRntmComps->ItemByName(kZLngDefiOstrak));
}

}  // namespace

void TFrmCliAncestro::InicLanguage(TClientDataSet* pCdsTemporal, const QString& gStCodiUsua,
                                   const QString& gStNombProg)
{
    if (!pCdsTemporal)
        return;
    pCdsTemporal->Close();
    pCdsTemporal->SetCommandText(kSqlIdiomaUsuario);
    pCdsTemporal->Params().ParamByName(QStringLiteral("PST_COD_USUA"))->SetAsString(gStCodiUsua);
    AsignarIdioma(pCdsTemporal, LeerIdioma(pCdsTemporal), gStNombProg);
}

void TFrmCliAncestro::InicLanguage(TClientDataSet* pCdsTemporal, qint16 gSmCodEmpr,
                                   const QString& gStNombProg)
{
    if (!pCdsTemporal)
        return;
    pCdsTemporal->Close();
    pCdsTemporal->SetCommandText(kSqlIdiomaEmpresa);
    pCdsTemporal->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodEmpr);
    AsignarIdioma(pCdsTemporal, LeerIdioma(pCdsTemporal), gStNombProg);
}

void TFrmCliAncestro::AsignarIdioma(TClientDataSet* pCdsTemporal, qint16 pSmCodLang,
                                    const QString& pStNombProg)
{
    pCdsTemporal->Close();
    pCdsTemporal->SetCommandText(kSqlServicio);
    pCdsTemporal->Params().ParamByName(QStringLiteral("PST_TIP_SERV"))->SetAsString(QStringLiteral("EML"));
    pCdsTemporal->Open();
    QString address;
    for (pCdsTemporal->First(); !pCdsTemporal->Eof(); pCdsTemporal->Next()) {
        address = Trim(pCdsTemporal->FieldByName(QStringLiteral("WES_URLU"))->AsString());
        if (!address.isEmpty())
            break;
    }
    pCdsTemporal->Close();

    if (pSmCodLang <= 0 || address.isEmpty())
        return;

    // A failing service never stops the form: it opens untranslated.
    try {
        TZLngDefi* runtime = TraductorEnEjecucion();
        TPRAVIXClientObject client;
        client.SetURL(address);
        QVariant dataOut;
        QString error;
        const QVariant dataIn = QVariantList{QVariant::fromValue(pSmCodLang), pStNombProg};
        if (client.Especificacion(dataIn, dataOut, error) != 0)
            return;
        // Every translator gets the text before any of them translates: a
        // translator ignores a text it is given after its first translation.
        const QString json = VarToStr(VarArrayGet(dataOut, 0));
        if (runtime)
            runtime->SetJsonText(json);
        for (TZLngDefi* translator : TraductoresPropios(runtime))
            translator->SetJsonText(json);
    } catch (const std::exception&) {
    }
}

QList<TZLngDefi*> TFrmCliAncestro::TraductoresPropios(const TZLngDefi* except) const
{
    // Exactly the class: a descendant translator does its own work.
    QList<TZLngDefi*> result;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (c && c != except && typeid(*c) == typeid(TZLngDefi))
            result.append(static_cast<TZLngDefi*>(c));
    }
    return result;
}

template <class TRoot>
void TFrmCliAncestro::TraducirRaiz(TRoot* aRoot)
{
    // The run-time translator is owned by the form as well; it is not run a
    // second time, which would translate texts it had already translated.
    TZLngDefi* runtime = TraductorEnEjecucion();
    if (runtime)
        runtime->Translate(aRoot);
    for (TZLngDefi* translator : TraductoresPropios(runtime))
        translator->Translate(aRoot);
}

void TFrmCliAncestro::Traducir(TForm* aForm)
{
    TraducirRaiz(aForm);
}

void TFrmCliAncestro::Traducir(TDataModule* aDataModule)
{
    TraducirRaiz(aDataModule);
}
