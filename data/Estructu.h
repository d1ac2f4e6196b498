#pragma once
// Estructu: the model of the suite's host application, exported for hosts.
//
// The host's launcher keeps its menu (TDatoMenu, TItemMenu), the programs it
// has started (TPrograma), the user's favourites (TFavorito, TLstFavoritos),
// pending processes (TItemProceso), note data (TNotas) and the companies the
// user may work with (TEmpresa in a TEmpresas collection) in these types.
// Nothing inside the libraries uses them; they are here so that a host built
// against the libraries shares one definition.
//
// The types live in namespace Estructu because the multi-company chooser
// declares other classes named TEmpresa and TEmpresas of its own.
//
// Only the company classes carry behaviour. A TEmpresa owns its logo (an
// image created empty with the company and freed with it); Assign from
// another TEmpresa copies the logo and nothing else, any other source raises
// EConvertError. A TEmpresas owns its companies: Add creates one inside it,
// destroying the collection frees them, and a company deleted on its own
// leaves the collection first. Bitmaps named in the other records are not
// owned by them.

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtGui/qwindowdefs.h>

#include <cstdint>

#include "platform/core/DateUtils.h"

namespace Estructu {

using TArrayVariant = QList<QVariant>;

struct TNotas {
    QString Forma;
    QString NombreForma;
    std::int32_t Rmt = 0;
    QVariant Campo;
    QVariant RmtCampo;
    QString Usuario;
    QString UsuarioAlterno;
    TDateTime Fecha = 0;
    QVariant TemaNota;
    bool VerNota = false;
    bool Alerta = false;
    QString AlertaTipo;
    QVariant AlertaFecha;
    QVariant AlertaCumplida;
    QVariant AlertaCorreo;
    QVariant AlertaPrioridad;
    QVariant Descripcion1;
    QVariant Descripcion2;
    QVariant Descripcion3;
    QVariant Descripcion4;
    QVariant Descripcion5;
    QVariant Memo;
};
using TArrayNotas = QList<TNotas>;

// A program the launcher has started, with its library and window handles.
class TPrograma {
public:
    // The platform's constructor "crear": copies the values in this order
    // into PatProg, NomProg, CodProg, Handle and FormaH. A null path gives an
    // empty PatProg.
    TPrograma(const char16_t* pPath, const QString& pStDllName, const QString& pStCodProg, WId pHandle,
              WId pFormaH);

    QString PatProg;
    QString NomProg;
    QString CodProg;
    WId Handle = 0;
    WId FormaH = 0;
};

struct TFavorito {
    QString CodProg;
    QString NomProg;
    const QImage* BmpProg = nullptr;  // not owned
    QString DesProg;
};
using PFavorito = TFavorito*;
using TFavoritos = QList<TFavorito>;

class TLstFavoritos {
public:
    TFavoritos Ar;
};

struct TDatoMenu {
    QString CodMenu;
    QVariant CodProg;
    QString NomMenu;
    QString TipMenu;
};
using PDatoMenu = TDatoMenu*;

class TItemMenu {
public:
    QString RmtMenu;
    QString RmtAnte;
    QString TipMenu;
    QString CodProg;
    QString NomProg;
    std::int16_t CodModu = 0;
    std::int16_t CodSMod = 0;
    QString NomFisi;
    const QImage* BmpFisi = nullptr;  // not owned
    QString ParProg;
    QString PrgProp;
    QString DesProg;
    std::int16_t TipDocu = 0;
    QString VerProg;
    QVariant CodGusu;
};

class TItemProceso {
public:
    QString CodItem;
    QString NomItem;
    QString CodProg;
    QString UniTiem;
    std::int16_t CanTiem = 0;
    QString EstEjec;
    QString DesProc;
};

class TEmpresas;

// One company of the host's list. The published values are Qt properties
// (Nit through a double view of the extended value).
class TEmpresa : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Nit READ NitValue WRITE SetNitValue)
    Q_PROPERTY(qint16 Codigo MEMBER Codigo)
    Q_PROPERTY(qint16 Pais MEMBER Pais)
    Q_PROPERTY(QString Nombre MEMBER Nombre)
    Q_PROPERTY(QString Tipo MEMBER Tipo)
    Q_PROPERTY(QString Telefono MEMBER Telefono)
    Q_PROPERTY(QString BasedeDatos MEMBER BasedeDatos)
    Q_PROPERTY(QString Iniciales MEMBER Iniciales)
    Q_PROPERTY(QString Direccion MEMBER Direccion)
    Q_PROPERTY(QImage Logo READ Logo WRITE SetLogo)
    Q_PROPERTY(bool EmprDefault MEMBER EmprDefault)
public:
    // Joins Collection when it is given.
    explicit TEmpresa(TEmpresas* Collection = nullptr);
    ~TEmpresa() override;

    // Copies the logo of another TEmpresa; raises EConvertError
    // "Cannot assign a <class> to a TEmpresa" ("nil" for a null source) for
    // anything else.
    void Assign(const QObject* Source);

    const QImage& Logo() const { return m_logo; }
    void SetLogo(const QImage& Value);

    TEmpresas* Collection() const { return m_collection; }
    // Position in the collection, -1 without one.
    int Index() const;

    long double Nit = 0;
    qint16 Codigo = 0;
    qint16 Pais = 0;
    QString Nombre;
    QString Tipo;
    QString Telefono;
    QString BasedeDatos;
    QString Iniciales;
    QString Direccion;
    bool EmprDefault = false;

private:
    friend class TEmpresas;
    double NitValue() const { return double(Nit); }
    void SetNitValue(double value) { Nit = value; }

    QImage m_logo;
    TEmpresas* m_collection = nullptr;
};

// The host's companies. Items are indexed from 0; an index out of range
// raises EListError "List index out of bounds (<index>)".
class TEmpresas {
public:
    explicit TEmpresas(QObject* Owner);
    ~TEmpresas();
    TEmpresas(const TEmpresas&) = delete;
    TEmpresas& operator=(const TEmpresas&) = delete;

    TEmpresa* Add();
    TEmpresa* GetItem(int Index) const;
    // Assigns Value to the company at Index (only the logo travels).
    void SetItem(int Index, const TEmpresa* Value);
    TEmpresa* operator[](int Index) const { return GetItem(Index); }
    int Count() const { return int(m_items.size()); }
    void Clear();
    QObject* Owner() const { return m_owner; }

private:
    friend class TEmpresa;
    void CheckIndex(int Index) const;

    QObject* m_owner;
    QList<TEmpresa*> m_items;
};

}  // namespace Estructu
