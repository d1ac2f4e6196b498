// The code list box: names on the lines, the code of the selected line for
// the caller.
#include <gtest/gtest.h>

#include <QListWidget>

#include "data/ZsLsCod.h"
#include "support/QtPrinters.h"

// Checks that TZsListCodigo pairs its visible lines with a separate list of codes by position, and
// that its published properties act on the underlying list widget. Rows are selected on the widget
// itself, and Codigo is then read from the component.
TEST(ZsListCodigo, SelectedLineGivesItsCode)
{
    struct Case {
        int fila;
        const char* codigo;
    };
    // Row -1 means no selection, and row 2 has a line but no entry in the shorter code list; both
    // give an empty code.
    const Case cases[] = {{-1, ""}, {0, "GER"}, {1, "ANA"}, {2, ""}};
    TZsListCodigo list(nullptr);
    list.SetItems({"GERENTE", "ANALISTA", "SIN CODIGO"});
    list.SetCodigos({"GER", "ANA"});
    EXPECT_EQ(list.Items()->ToStringList(), (QStringList{"GERENTE", "ANALISTA", "SIN CODIGO"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fila);
        list.List()->setCurrentRow(c.fila);
        EXPECT_EQ(list.Codigo(), QString::fromUtf8(c.codigo));
    }
}

TEST(ZsListCodigo, PublishedItemsAndItemIndexReachTheLines)
{
    TZsListCodigo list(nullptr);
    list.SetItems({"GERENTE", "ANALISTA"});
    list.SetPropValue("ItemIndex", 1);
    EXPECT_EQ(list.List()->currentRow(), 1);
    TStrings* items = list.GetPropValue("Items").value<TStrings*>();
    ASSERT_NE(items, nullptr);
    items->Put(1, "ANALYST");
    EXPECT_EQ(list.List()->item(1)->text(), "ANALYST");
    EXPECT_EQ(list.GetPropValue("ItemIndex").toInt(), 1);
    // Index 7 is past the two lines, so the selection is cleared instead of staying on row 1.
    list.SetPropValue("ItemIndex", 7);
    EXPECT_EQ(list.ItemIndex(), -1);
}
