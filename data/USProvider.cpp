/*
 * Hands the log password to WipeSecret before replacing it and on destruction, which overwrites
 * the characters only while no other QString shares them.
 */
#include "data/USProvider.h"

#include "data/USDatabase.h"

SProvider::SProvider(TADConnection& connection, TComponent* AOwner)
    : TComponent(AOwner), TDataSetProvider(connection)
{
}

SProvider::~SProvider()
{
    WipeSecret(m_passwordDataBaseLog);
}

void SProvider::SetSPasswordDataBaseLog(const QString& value)
{
    WipeSecret(m_passwordDataBaseLog);
    m_passwordDataBaseLog = value;
}

void SProvider::GenerarAuditoria(TDataSetProvider*, const TProviderUpdateRecord&) {}
