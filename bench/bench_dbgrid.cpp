// Painting a 40-row viewport of the suite's grid over a 100,000-row client
// dataset while paging through it, beside a plain QTableView over a
// QStandardItemModel holding the same texts. The grid should stay within
// twice the plain view's time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>

#include "controls/UOstrakDBgrid.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Forms.h"

namespace {

// Each benchmark keeps its data, widget and target image in a function-local static fixture, built
// on the first call and reused when the library calls the function again with more iterations.
// Inside the timed loop both move the current row on by one page, let Qt work through its pending
// events and render the widget into the image. Row height, window size and page step come from the
// same constants on both sides, so the two times can be compared.
constexpr int kRows = 100000;
constexpr int kViewport = 40;
constexpr int kRowHeight = 18;

QString Name(int i)
{
    return QStringLiteral("EMPLEADO %1").arg(i);
}

// QApplication keeps references to argc and argv for its whole life, hence their static storage.
// The platform variable must be set before the constructor reads it, and both fixtures call this
// before they make a widget.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_dbgrid";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

struct GridFixture {
    GridFixture()
    {
        App();
        ds = new TClientDataSet(nullptr);
        ds->FieldDefs().Add("COD_EMPL", ftInteger);
        ds->FieldDefs().Add("NOM_EMPL", ftString, 30);
        ds->FieldDefs().Add("AREA", ftString, 10);
        ds->FieldDefs().Add("SUELDO", ftFloat);
        ds->CreateDataSet();
        ds->DisableControls();
        for (int i = 1; i <= kRows; ++i)
            ds->AppendRecord({i, Name(i), QStringLiteral("A%1").arg(i % 17), i * 10.5});
        // The paging loop counts from record 1, so the cursor starts there too.
        ds->First();
        ds->EnableControls();
        source = new TDataSource(nullptr);
        source->SetDataSet(ds);
        grid = new TOstrakDBgrid(nullptr);
        grid->SetDataSource(source);
        grid->View()->verticalHeader()->setDefaultSectionSize(kRowHeight);
        grid->Widget()->resize(520, kViewport * kRowHeight + 24);
        grid->Widget()->show();
        image = QImage(grid->Widget()->size(), QImage::Format_RGB32);
    }
    TClientDataSet* ds;
    TDataSource* source;
    TOstrakDBgrid* grid;
    QImage image;
};

struct PlainFixture {
    PlainFixture()
    {
        App();
        model = new QStandardItemModel(kRows, 4);
        for (int i = 1; i <= kRows; ++i) {
            // The model takes ownership of each item. Here i runs from 1, as in the dataset, while
            // model rows run from 0.
            model->setItem(i - 1, 0, new QStandardItem(QString::number(i)));
            model->setItem(i - 1, 1, new QStandardItem(Name(i)));
            model->setItem(i - 1, 2, new QStandardItem(QStringLiteral("A%1").arg(i % 17)));
            model->setItem(i - 1, 3, new QStandardItem(QString::number(i * 10.5)));
        }
        view = new QTableView;
        view->setModel(model);
        view->verticalHeader()->setDefaultSectionSize(kRowHeight);
        view->resize(520, kViewport * kRowHeight + 24);
        view->show();
        image = QImage(view->size(), QImage::Format_RGB32);
    }
    QStandardItemModel* model;
    QTableView* view;
    QImage image;
};

void BM_OstrakGridPaging(benchmark::State& state)
{
    static GridFixture f;
    // Cells painted, to show the whole viewport is drawn each page.
    qint64 cells = 0;
    // The handler holds a reference to a local while the fixture outlives this call, so it must be
    // cleared after the loop.
    f.grid->OnDrawColumnCell = [&](TComponent*, const TRect&, int, TColumn*, TGridDrawState) { ++cells; };
    int rec = 1;
    for (auto _ : state) {
        // Record numbers start at 1: 1, 41, 81 and so on to 99,961, whose page ends at 100,000.
        // The next step would give 100,001 and goes back to 1.
        rec = rec + kViewport > kRows ? 1 : rec + kViewport;
        f.ds->SetRecNo(rec);
        QApplication::processEvents();
        QPainter p(&f.image);
        f.grid->Widget()->render(&p);
    }
    state.SetItemsProcessed(state.iterations() * kViewport);
    state.counters["cells_per_page"] = double(cells) / double(state.iterations());
    f.grid->OnDrawColumnCell = nullptr;
}
BENCHMARK(BM_OstrakGridPaging)->Unit(benchmark::kMillisecond);

void BM_PlainTableViewPaging(benchmark::State& state)
{
    static PlainFixture f;
    int row = 0;
    for (auto _ : state) {
        // Rows start at 0 here: 99,960 + 40 equals the row count, one past the last row, so paging
        // restarts at 0.
        row = row + kViewport >= kRows ? 0 : row + kViewport;
        f.view->setCurrentIndex(f.model->index(row, 0));
        f.view->scrollTo(f.model->index(row, 0));
        QApplication::processEvents();
        QPainter p(&f.image);
        f.view->render(&p);
    }
    state.SetItemsProcessed(state.iterations() * kViewport);
}
BENCHMARK(BM_PlainTableViewPaging)->Unit(benchmark::kMillisecond);

}  // namespace
