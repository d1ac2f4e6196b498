// The lookup-list button: its settings and the shared dataset it installs.
#include <gtest/gtest.h>

#include "data/USDCOMConnection.h"
#include "data/ZPQuery.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

// Checks how TZPQuery resets its settings and when Instalar_Validacion_Query creates the dataset
// returned by ConsultaListas. The installer is run after each change of Validate and Tag, so the
// order of steps matters: the dataset has to stay null until both conditions hold. The second test
// reaches the titles through the published properties.
TEST(ZPQuery, SettingsClearAndSharedDatasetOnlyForAValidatingButton)
{
    TForm* form = TForm::Create<TForm>(nullptr);
    auto* q = new TZPQuery(form);
    EXPECT_EQ(q->Titulo, QStringLiteral(" Lista de Valores"));
    // The forms hand over their suite connection.
    SDCOMConnection conexion(nullptr);
    q->SetServidor(&conexion);
    EXPECT_EQ(q->Servidor(), &conexion);
    q->SQL = QStringList{"SELECT 1"};
    q->ValoresDefault = QStringList{"A"};
    q->Titulos = QStringList{"T"};
    q->Inicializar();
    EXPECT_TRUE(q->SQL.isEmpty());
    EXPECT_TRUE(q->ValoresDefault.isEmpty());
    EXPECT_TRUE(q->Titulos.isEmpty());

    Instalar_Validacion_Query();
    EXPECT_EQ(ConsultaListas(), nullptr);
    q->Validate = true;
    // Validate alone is not enough: with Tag 3 the installer still leaves the dataset null, and
    // with Tag 0 it creates it.
    q->SetTag(3);
    Instalar_Validacion_Query();
    EXPECT_EQ(ConsultaListas(), nullptr);
    q->SetTag(0);
    Instalar_Validacion_Query();
    EXPECT_NE(ConsultaListas(), nullptr);
    delete form;
}

TEST(ZPQuery, TitulosAndDataSetArePublished)
{
    TZPQuery q(nullptr);
    q.Titulos = QStringList{"Codigo", "Nombre"};
    const QVariant v = q.GetPropValue("Titulos");
    EXPECT_STREQ(v.metaType().name(), "TStrings*");
    TStrings* titulos = v.value<TStrings*>();
    ASSERT_NE(titulos, nullptr);
    // The TStrings is a live view, not a copy: edits made through it show up in q.Titulos, and
    // Inicializar empties what the same pointer sees.
    titulos->Put(1, "Name");
    EXPECT_EQ(q.Titulos, (QStringList{"Codigo", "Name"}));
    titulos->Add("Otro");
    EXPECT_EQ(q.Titulos.size(), 3);
    q.Inicializar();
    EXPECT_EQ(titulos->Count(), 0);
    EXPECT_TRUE(q.IsPublishedProp("DataSet"));
    EXPECT_EQ(q.GetPropValue("DataSet").value<QObject*>(), nullptr);
}
