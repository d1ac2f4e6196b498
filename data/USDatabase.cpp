#include "data/USDatabase.h"

void WipeSecret(QString& secret)
{
    // Only a buffer nobody else shares can be overwritten; a shared one
    // belongs to the other holders.
    if (secret.isDetached())
        secret.fill(QChar(0));
    secret.clear();
}

SDatabase::SDatabase(TComponent* AOwner) : TADConnection(AOwner) {}

SDatabase::~SDatabase()
{
    WipeSecret(m_password);
}

void SDatabase::SetSPassword(const QString& value)
{
    WipeSecret(m_password);
    m_password = value;
}
