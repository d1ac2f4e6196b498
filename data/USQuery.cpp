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
