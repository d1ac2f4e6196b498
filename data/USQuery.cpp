/*
 * Routes opening and closing through SetActive, which lets an attached hook act first on an open
 * and passes a failure of the base query to WrapError before raising it again.
 */
#include "data/USQuery.h"

#include "data/USDatabase.h"

SQuery::SQuery(TComponent* AOwner) : TADQuery(AOwner) {}

SQuery::~SQuery()
{
    WipeSecret(m_sPasswordDataBaseLog);
}

void SQuery::SetSPasswordDataBaseLog(const QString& value)
{
    WipeSecret(m_sPasswordDataBaseLog);
    m_sPasswordDataBaseLog = value;
}

TSQueryOpenHook::~TSQueryOpenHook() = default;

void SQuery::SetSPacdaInfo(TZPacdaInfoList* value)
{
    m_sPacdaInfo = value;
    if (m_openHook)
        m_openHook->PacdaInfoAssigned(*this);
}

void SQuery::WrapError(Exception& e) const
{
    if (auto* engine = dynamic_cast<EADDBEngineException*>(&e)) {
        const QString head = engine->Kind() == ekObjNotExists ? QStringLiteral("Objeto no Encontrato: ")
                                                              : QStringLiteral("Error de Base de Datos: ");
        e.SetMessage(head + engine->ObjName() + QLatin1Char(' ') + SQL()->Text() + QLatin1Char(' ') +
                     e.Message());
        return;
    }
    e.SetMessage(QStringLiteral("Error aplicando abriendo consulta: ") + Name() + QLatin1Char(' ') +
                 e.Message());
}

void SQuery::SetActive(bool active)
{
    // A call that changes nothing, such as opening an open query, goes straight to the base, so
    // BeforeOpen runs only when the query turns from inactive to active.
    if (!m_openHook || active == Active()) {
        TADQuery::SetActive(active);
        return;
    }
    if (active)
        m_openHook->BeforeOpen(*this);
    try {
        TADQuery::SetActive(active);
    } catch (Exception& e) {
        WrapError(e);
        // The bare throw keeps the object's derived class and the message just changed; throwing e
        // would copy it as a plain Exception.
        throw;
    }
}
