/*
 * Turns QVariant arguments into typed service requests, and the typed answers back into a result
 * code, an output value and an error text. Especificacion fills its request field by field and
 * unwraps a nested result object. Diccionario and Traducir share CallWithArray, to which each
 * passes a small Call type naming the operation and the field that holds the result. In all three
 * the outputs are reset before the input is read, so pDataIN and pDataOUT must not be the same
 * variable.
 */
#include "formsvc/PRAVIXClientLibrary.h"

#include "formsvc/SZWsPravix.h"
#include "platform/core/Variants.h"

using namespace SZWsPravix;

TPRAVIXClientObject::TPRAVIXClientObject()
{
    RegisterSZWsPravix();
}

int TPRAVIXClientObject::Especificacion(const QVariant& pDataIN, QVariant& pDataOUT, QString& pStError)
{
    pStError.clear();
    // One Empty element stands ready from the start, so a caller can index element 0 even after an
    // exception or a nonzero ExitCode.
    pDataOUT = QVariantList{QVariant()};
    try {
        const std::shared_ptr<IZWsPravix> service = GetIZWsPravix(false, FURL);
        GetEspecificactionByLenguage request;
        request.SetLangId(VarToStr(VarArrayGet(pDataIN, 0)));
        request.SetProgramId(VarToStr(VarArrayGet(pDataIN, 1)));
        const std::unique_ptr<GetEspecificactionByLenguageResponse> response =
            service->GetEspecificactionByLenguage(request);
        // The response still owns this object, so the pointer is good only while response lives.
        const TServiceResponse2* result = response->GetEspecificactionByLenguageResult();
        if (!result)
            throw EPravixWireError(
                QStringLiteral("La respuesta del servicio no trae el resultado de "
                               "GetEspecificactionByLenguage"));
        // pStError stays empty here, which tells an ExitCode of 1 from the 1 returned for an
        // exception, where pStError takes the message.
        if (result->ExitCode() != 0)
            return result->ExitCode();
        pDataOUT = QVariantList{result->Especification()};
        return 0;
    } catch (const Exception& e) {
        pStError = e.Message();
        return 1;
    }
}

namespace {

// Call needs operator() to run the operation on the proxy and Result() to pick the integer out of
// the response, since those names differ between operations.
template <class TRequest, class Call>
int CallWithArray(const QString& url, const QVariant& pDataIN, QVariant& pDataOUT, QString& pStError,
                  Call call)
{
    pDataOUT = QVariant();
    pStError.clear();
    try {
        const std::shared_ptr<IZWsPravix> service = GetIZWsPravix(false, url);
        TRequest request;
        request.SetpDataIN(VarArrayElements(pDataIN));
        const auto response = call(*service, request);
        // Text and array are handed over whatever the result is, so a nonzero result can still
        // come with output.
        pStError = response->pStError();
        pDataOUT = response->pDataOUT();
        return call.Result(*response);
    } catch (const Exception& e) {
        pStError = e.Message();
        return 1;
    }
}

}  // namespace

int TPRAVIXClientObject::Diccionario(const QVariant& pDataIN, QVariant& pDataOUT, QString& pStError)
{
    // The request type is written with its namespace because inside this class the plain name
    // Diccionario means the method.
    struct Call {
        std::unique_ptr<DiccionarioResponse> operator()(IZWsPravix& s, const SZWsPravix::Diccionario& r) const
        {
            return s.Diccionario(r);
        }
        int Result(const DiccionarioResponse& r) const { return r.DiccionarioResult(); }
    };
    return CallWithArray<SZWsPravix::Diccionario>(FURL, pDataIN, pDataOUT, pStError, Call{});
}

int TPRAVIXClientObject::Traducir(const QVariant& pDataIN, QVariant& pDataOUT, QString& pStError)
{
    struct Call {
        std::unique_ptr<TranslateResponse> operator()(IZWsPravix& s, const SZWsPravix::Translate& r) const
        {
            return s.Translate(r);
        }
        int Result(const TranslateResponse& r) const { return r.TranslateResult(); }
    };
    return CallWithArray<SZWsPravix::Translate>(FURL, pDataIN, pDataOUT, pStError, Call{});
}
