#pragma once
// TZNavegador: the suite's navigator. Its twelve buttons carry the suite's
// Spanish hints (BtnHintOpcion) and glyphs: the named bitmap "dbn_" + the
// button's BtnNombreOpcion entry, two images each (enabled, disabled). The
// apply-updates and cancel-updates buttons have no bitmap and show no glyph.
// Each button sits at left 24 x its index, top 0, 24 wide and 18 high. The
// master forms read both tables.

#include <QString>

#include "platform/dbctrls/DBNavigator.h"

extern const QString BtnNombreOpcion[kNavButtonCount];
extern const QString BtnHintOpcion[kNavButtonCount];

// Registers the navigator's glyphs ("DBN_PRIMERO" ... "DBN_REFRESCAR") as
// named bitmaps; runs once, TZNavegador calls it.
void RegistrarGlifosNavegador();

class TZNavegador : public TDBNavigator {
    Q_OBJECT
public:
    explicit TZNavegador(TComponent* AOwner);
};
