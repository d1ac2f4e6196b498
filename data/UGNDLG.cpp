/*
 * Builds and runs a modal query-by-example dialog: the caller's field list becomes grid rows, the
 * user types conditions, and an accepted run gives back SQL text plus the extra filter values.
 * FboGn_LlamarQBE stores the options and calls ejecutarQBE, which fills the controls, shows the
 * form and, on OK, reads them back through leerFiltros and AsignarSQL. The wording of the SQL is
 * left to TQbeTexto, which aceptacionPermitida also runs beforehand to learn whether a condition
 * exists. Saved queries live as one INI file per query in a folder named after the owner's class.
 */
#include "data/UGNDLG.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include "controls/UDateInfo.h"
#include "controls/ZsCmCod.h"
#include "controls/ZsFecha.h"
#include "data/QbeTexto.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"

TZQBE* ZQBE = nullptr;
// gBoRestringe demands at least one condition before the dialog accepts; gBoPregTodo asks before
// an unfiltered query. Both are globals set again by FboGn_LlamarQBE, so they describe the latest
// opening.
bool gBoRestringe = false;
bool gBoPregTodo = true;

namespace {

const QString kPlaceholderUnknown = QStringLiteral("Unknown");
// The two INI sections of a saved query: SQL maps a field name to its expression, ORDER maps a
// running number to a sort item. With either text changed, queries already saved would load
// without that part.
const QString kSeccionSQL = QStringLiteral("SQL");
const QString kSeccionOrden = QStringLiteral("ORDER");
// SetupConsultas searches by its own pattern and cuts 4 characters off each file name, so another
// extension has to be changed there too.
const QString kExtension = QStringLiteral(".zqb");

// Row r of the contract grid takes label r - 1 and value m_contr[r - 1], so this is also the order
// of TFiltroContrato and of the text parameters in the long FboGn_LlamarQBE. The count of 20 is
// repeated in the loops below.
const QStringList kEtiquetasContr = {QStringLiteral("Cargo"),
                                     QStringLiteral("Centro de Costo"),
                                     QStringLiteral("Centro de Trabajo"),
                                     QStringLiteral("Area de Riesgo"),
                                     QStringLiteral("Grupo de Prototipos"),
                                     QStringLiteral("Clase de Nómina"),
                                     QStringLiteral("Tipo de Contrato"),
                                     QStringLiteral("Tipo de Salario"),
                                     QStringLiteral("Forma de Pago"),
                                     QStringLiteral("Arbol"),
                                     QStringLiteral("Identificador de Arbol"),
                                     QStringLiteral("Código Nivel 1"),
                                     QStringLiteral("Código Nivel 2"),
                                     QStringLiteral("Código Nivel 3"),
                                     QStringLiteral("Código Nivel 4"),
                                     QStringLiteral("Código Nivel 5"),
                                     QStringLiteral("Código Nivel 6"),
                                     QStringLiteral("Código Nivel 7"),
                                     QStringLiteral("Dependencia"),
                                     QStringLiteral("Fecha de Contrato")};

// Nine labels bound by position to TFiltroEmpleado; another label needs the row count passed to
// montar and the loops up to 9 changed with it.
const QStringList kEtiquetasEmple = {QStringLiteral("Nombres"),
                                     QStringLiteral("Apellidos"),
                                     QStringLiteral("Tipo de Documento"),
                                     QStringLiteral("Código Interno"),
                                     QStringLiteral("Sexo"),
                                     QStringLiteral("Nacionalidad"),
                                     QStringLiteral("Fecha de Nacimiento"),
                                     QStringLiteral("Estado Civil"),
                                     QStringLiteral("Nro. Documento")};

// The index of a shown text picks its code in kCodigos. Both lists hold 14 entries and must change
// together: "x IN (a,b,c ... ), Incluido en" is index 8, which writes "IN ( ) ".
const QStringList kOperadores = {QStringLiteral("x=y, Igual"),
                                 QStringLiteral("x<>y, No Igual"),
                                 QStringLiteral("x >y, Mayor que"),
                                 QStringLiteral("x>= y, Mayor o Igual que"),
                                 QStringLiteral("x< y, Menor que"),
                                 QStringLiteral("x<= y, Menor o Igual que"),
                                 QStringLiteral("IS NULL, Nulo"),
                                 QStringLiteral("IS NOT NULL, No Nulo"),
                                 QStringLiteral("x IN (a,b,c ... ), Incluido en"),
                                 QStringLiteral("x between a and b, Entre"),
                                 QStringLiteral("x not between a and b, No este entre"),
                                 QStringLiteral("x=y or x=z, o"),
                                 QStringLiteral("expr(), Expresion"),
                                 QStringLiteral("x=y AND x=z, y")};

// The blanks are part of what lands in the cell: " or " and " and " carry them on both sides
// because PruebaToken1Click appends without a separator.
const QStringList kCodigos = {QStringLiteral("="),
                              QStringLiteral("<>"),
                              QStringLiteral(">"),
                              QStringLiteral(">= "),
                              QStringLiteral("< "),
                              QStringLiteral("<= "),
                              QStringLiteral("IS NULL"),
                              QStringLiteral("IS NOT NULL"),
                              QStringLiteral("IN ( ) "),
                              QStringLiteral("between    and"),
                              QStringLiteral("not between   and"),
                              QStringLiteral(" or "),
                              QStringLiteral("EXPR( )"),
                              QStringLiteral(" and ")};

const QStringList kFormatosFecha = {QStringLiteral("mm/dd/yyyy"),  QStringLiteral("dd/mm/yyyy"),
                                    QStringLiteral("yyyy/mm/dd"),  QStringLiteral("yyyy-mm-dd"),
                                    QStringLiteral("yyyy/mmm/dd"), QStringLiteral("yyyy-mmm-dd"),
                                    QStringLiteral("yyyymmdd"),    QStringLiteral("yyyyddmm")};

// Letter i stands for check box i of construirConsultas, from A for Activos to R for Retirados,
// both when the boxes are set and when the indicator is rebuilt from them.
const QString kLetrasIndicador = QStringLiteral("AIPJBR");
const QString kHintGrilla =
    QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta");

// A saved value stays on one line: each run of line breaks becomes a blank.
QString UnaLinea(const QString& valor)
{
    // Static, so the pattern is compiled once. A carriage return with its line feed is one run and
    // gives one blank, not two.
    static const QRegularExpression saltos(QStringLiteral("[\\r\\n]+"));
    QString s = valor;
    s.replace(saltos, QStringLiteral(" "));
    return Trim(s);
}

// The field name of a sort item ("E.COD_EMPL - DESC" gives "E.COD_EMPL").
QString CampoDeOrden(const QString& item)
{
    // The suffix is matched in either letter case; a text with neither suffix is taken as a bare
    // field name.
    for (const QString& dir : {QStringLiteral(" - ASC"), QStringLiteral(" - DESC")})
        if (item.endsWith(dir, Qt::CaseInsensitive))
            return Trim(item.left(item.size() - dir.size()));
    return Trim(item);
}

QTableWidget* NuevaGrilla(QWidget* parent, int cols, int rows)
{
    auto* g = new QTableWidget(rows, cols, parent);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setDefaultSectionSize(180);
    g->horizontalHeader()->setStretchLastSection(false);
    g->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    g->setToolTip(kHintGrilla);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Selecting a cell is enough to start editing it. What may be edited is decided by the item
    // flags, which construirConsultas and ajustarEdicion set.
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Makes the grid emit customContextMenuRequested, which the constructor ties to the operator
    // menu.
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    return g;
}

QPixmap ImagenOstrak(int w, int h)
{
    QPixmap pix(w, h);
    pix.fill(QColor(47, 124, 187));
    QPainter p(&pix);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    p.drawText(pix.rect(), Qt::AlignCenter, QStringLiteral("OSTRAK"));
    return pix;
}

// A filled page marks the query on show, a white one the rest; the loop draws its text lines at y
// = 4, 7 and 10.
QIcon IconoConsulta(bool mostrada)
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(Qt::darkGray);
    p.setBrush(mostrada ? QColor(47, 124, 187) : QColor(Qt::white));
    p.drawRect(2, 1, 11, 13);
    p.setPen(mostrada ? Qt::white : Qt::darkGray);
    for (int y = 4; y <= 11; y += 3)
        p.drawLine(4, y, 11, y);
    return QIcon(pix);
}

QPushButton* Boton(const QString& caption, const QString& hint, QWidget* parent, const QRect& geo)
{
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(geo);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QToolButton* BotonHerramienta(const QString& text, const QString& hint, QWidget* parent, const QRect& geo)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setGeometry(geo);
    return b;
}

}  // namespace

// Both pages are built before the last loop, which needs the three grids to exist. Button and menu
// handlers run through SafeCall because some of them raise, a refused rename for one, and Qt does
// not support an exception leaving a slot.
TZQBE::TZQBE(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("ZQBE"));
    SetCaption(QStringLiteral("OSTRAK QBE - Query by Example Ver 25.0.1.51"));
    QWidget* w = Widget();
    w->setFixedSize(636, 366);

    m_pages = new QTabWidget(w);
    m_pages->setGeometry(0, 0, 636, 366);
    m_tabGeneral = new QWidget;
    m_tabConsultas = new QWidget;
    m_pages->addTab(m_tabGeneral, QStringLiteral("&General"));
    m_pages->addTab(m_tabConsultas, QStringLiteral("&Consultas"));

    // The operator menu shared by the three grids.
    m_menuExpr = new QMenu(w);
    for (int i = 0; i < kOperadores.size(); ++i) {
        QAction* a = m_menuExpr->addAction(kOperadores[i]);
        // i is captured by value, since the action fires long after the loop variable is gone.
        connect(a, &QAction::triggered, this,
                [this, i] { SafeCall([this, i] { PruebaToken1Click(i); }, this); });
    }
    QMenu* fechas = m_menuExpr->addMenu(QStringLiteral("Formato Fecha"));
    for (const QString& f : kFormatosFecha) {
        QAction* a = fechas->addAction(f);
        connect(a, &QAction::triggered, this,
                [this, a] { SafeCall([this, a] { SetupFechaQBEClick(a->text()); }, this); });
    }

    construirGeneral(m_tabGeneral);
    construirConsultas(m_tabConsultas);

    // The operator menu does not carry the grid along; its actions find it by focus through
    // GetGrilla. The double click does pass its grid.
    for (QTableWidget* g : {m_grid, m_gridContr, m_gridEmple}) {
        connect(g, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint& pos) { m_menuExpr->popup(g->viewport()->mapToGlobal(pos)); });
        connect(g, &QTableWidget::cellDoubleClicked, this,
                [this, g](int, int) { SafeCall([this, g] { StringGrid1DblClick(g); }, this); });
    }

    OnShow = [this](TComponent* s) { FormShow(s); };
    w->installEventFilter(this);
}

TZQBE::~TZQBE()
{
    // The global may point at another instance by now, so it is cleared only when it still points
    // here.
    if (ZQBE == this)
        ZQBE = nullptr;
}

void TZQBE::construirGeneral(QWidget* page)
{
    // Starts with no rows; ejecutarQBE sizes it from the field list. The column order
    // (description, expression, type, field) is fixed by the numbers 0 to 3 that the Cells and
    // SetCells calls use.
    m_grid = NuevaGrilla(page, 4, 0);
    m_grid->setObjectName(QStringLiteral("StringGrid1"));
    m_grid->setGeometry(4, 4, 527, 161);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE"),
                                       QStringLiteral("TIPO"), QStringLiteral("CAMPO")});
    const int anchos[] = {180, 200, 29, 97};
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnWidth(c, anchos[c]);
    QPalette pal = m_grid->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 225));  // info background
    m_grid->setPalette(pal);

    m_edit1 = new QLineEdit(page);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1->setGeometry(4, 170, 262, 22);
    m_edit1->setPlaceholderText(QStringLiteral("Buscar campo"));
    connect(m_edit1, &QLineEdit::textChanged, this,
            [this] { SafeCall([this] { Edit1Change(this); }, this); });

    m_combo = new TZsCmbCodigo(this);
    m_combo->SetName(QStringLiteral("ZsCmbCodigo1"));
    m_combo->SetParent(this);
    // Qt hides a widget whose parent changes, hence the show() that follows.
    m_combo->Widget()->setParent(page);
    m_combo->Widget()->setGeometry(270, 170, 261, 22);
    m_combo->Widget()->show();
    m_combo->SetHint(QStringLiteral("Condiciones posibles para filtro"));
    m_combo->SetItems(kOperadores);
    m_combo->Combo()->setPlaceholderText(QStringLiteral("Condiciones posibles para filtro"));
    m_combo->SetCodigos(kCodigos);
    m_combo->OnChange = [this](TComponent* s) { ZsCmbCodigo1Change(s); };

    m_btnAceptar =
        Boton(QStringLiteral("Aceptar"), QStringLiteral("Aceptar Selección"), page, {537, 4, 90, 25});
    m_btnCancelar = Boton(QStringLiteral("Cancelar"), QString(), page, {537, 32, 90, 25});
    m_btnOrdenar = Boton(QStringLiteral("Ordenar"), QStringLiteral("Digitar Criterios de Orden"), page,
                         {537, 60, 90, 25});
    m_btnLimpiar = Boton(QStringLiteral("Limpiar"), QString(), page, {537, 88, 90, 25});
    Boton(QStringLiteral("Ayuda"), QStringLiteral("Ayuda Acerca de QBE"), page, {537, 116, 90, 25});
    connect(m_btnAceptar, &QPushButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnAceptarClick(this); }, this); });
    connect(m_btnCancelar, &QPushButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnCancelarClick(this); }, this); });
    connect(m_btnOrdenar, &QPushButton::clicked, this,
            [this] { SafeCall([this] { SpdBtnCriterioClick(this); }, this); });
    connect(m_btnLimpiar, &QPushButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnLimpiarClick(this); }, this); });

    auto* lblOrden = new QLabel(QStringLiteral("Campos Ordenamiento"), page);
    lblOrden->setGeometry(4, 196, 200, 16);
    m_listBoxO = new QListWidget(page);
    m_listBoxO->setObjectName(QStringLiteral("ListBoxO"));
    m_listBoxO->setGeometry(4, 213, 190, 118);
    m_listBoxO->setToolTip(QStringLiteral("Campos sobre los cuales se va a ordenar"));

    auto* grpOrden = new QGroupBox(page);
    grpOrden->setGeometry(198, 207, 76, 62);
    m_rdAsc = new QRadioButton(QStringLiteral("Asc"), grpOrden);
    m_rdAsc->setGeometry(8, 10, 60, 20);
    m_rdAsc->setChecked(true);
    m_rdDesc = new QRadioButton(QStringLiteral("Desc"), grpOrden);
    m_rdDesc->setGeometry(8, 34, 60, 20);
    // clicked fires once per choice; toggled would also fire for the button being released.
    for (QRadioButton* r : {m_rdAsc, m_rdDesc})
        connect(r, &QRadioButton::clicked, this,
                [this] { SafeCall([this] { RdGrpOrdenClick(this); }, this); });
    auto* arriba =
        BotonHerramienta(QStringLiteral("▲"), QStringLiteral("Aumentar Prioridad"), page, {198, 274, 24, 24});
    auto* borrar =
        BotonHerramienta(QStringLiteral("✕"), QStringLiteral("Eliminar Elemento"), page, {224, 274, 24, 24});
    auto* abajo = BotonHerramienta(QStringLiteral("▼"), QStringLiteral("Disminuir Prioridad"), page,
                                   {250, 274, 24, 24});
    connect(arriba, &QToolButton::clicked, this,
            [this] { SafeCall([this] { SpbArribaClick(this); }, this); });
    connect(borrar, &QToolButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnBorradoClick(this); }, this); });
    connect(abajo, &QToolButton::clicked, this, [this] { SafeCall([this] { SpbAbajoClick(this); }, this); });

    auto* lblHist = new QLabel(QStringLiteral("Historial Consultas"), page);
    lblHist->setGeometry(282, 196, 200, 16);
    m_lstConsulta = new QListWidget(page);
    m_lstConsulta->setObjectName(QStringLiteral("LstVwConsulta"));
    m_lstConsulta->setGeometry(282, 213, 196, 118);
    // The in-place editor opens with the edit key or the Renombrar entry, since a plain click
    // already loads the query.
    m_lstConsulta->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_lstConsulta->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lstConsulta, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        SafeCall(
            [this, item] {
                // LstVwConsultaClick works on the current item, so it has to be set first.
                m_lstConsulta->setCurrentItem(item);
                LstVwConsultaClick(this);
            },
            this);
    });
    // itemChanged fires for icons and data as well as for text. m_renombrando is up while code
    // touches the items, so what gets through is a name typed by the user.
    connect(m_lstConsulta, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_renombrando)
            return;
        SafeCall([this, item] { LstVwConsultaEdited(item, item->text()); }, this);
    });
    m_menuConsultas = new QMenu(m_lstConsulta);
    connect(m_menuConsultas->addAction(QStringLiteral("Renombrar")), &QAction::triggered, this,
            [this] { SafeCall([this] { Renombrar1Click(this); }, this); });
    connect(m_menuConsultas->addAction(QStringLiteral("Borrar")), &QAction::triggered, this,
            [this] { SafeCall([this] { SpdBttnBorraConsultaClick(this); }, this); });
    connect(m_lstConsulta, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_menuConsultas->popup(m_lstConsulta->viewport()->mapToGlobal(pos));
    });

    auto* ant =
        BotonHerramienta(QStringLiteral("◀"), QStringLiteral("Anterior Consulta"), page, {482, 213, 24, 24});
    auto* sig =
        BotonHerramienta(QStringLiteral("▶"), QStringLiteral("Siguiente Consulta"), page, {482, 240, 24, 24});
    auto* bor =
        BotonHerramienta(QStringLiteral("✕"), QStringLiteral("Borrar Consulta"), page, {482, 267, 24, 24});
    auto* nue =
        BotonHerramienta(QStringLiteral("+"), QStringLiteral("Nueva Consulta"), page, {482, 294, 24, 24});
    connect(ant, &QToolButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnAnteriorClick(false); }, this); });
    connect(sig, &QToolButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnAnteriorClick(true); }, this); });
    connect(bor, &QToolButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnBorraConsultaClick(this); }, this); });
    connect(nue, &QToolButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnNuevaClick(this); }, this); });

    m_fecha = new TZsFecha(this);
    m_fecha->SetName(QStringLiteral("ZsFchQBE"));
    m_fecha->SetParent(this);
    // The date control stays hidden: a double click on the type cell of a date row calls its
    // Click(), and ZsFchQBEClick then reads the date from it.
    m_fecha->SetVisible(false);
    m_fecha->OnClick = [this](TComponent* s) { ZsFchQBEClick(s); };

    auto* img = new QLabel(page);
    img->setGeometry(537, 200, 90, 50);
    img->setPixmap(ImagenOstrak(90, 50));
    img->setToolTip(QStringLiteral("Acerca de Ostrak"));
    auto* qbe = new QLabel(QStringLiteral("QBE"), page);
    qbe->setGeometry(537, 254, 90, 18);
    qbe->setAlignment(Qt::AlignCenter);
    qbe->setFont(QFont(QStringLiteral("Arial"), 11, QFont::Bold));
    auto* ver = new QLabel(QStringLiteral("Versión 25.0.1.51 Release"), page);
    ver->setGeometry(512, 274, 118, 30);
    ver->setWordWrap(true);
    ver->setAlignment(Qt::AlignCenter);
    m_lblNada = new QLabel(page);
    m_lblNada->setGeometry(512, 306, 118, 18);
    m_lblNada->setAlignment(Qt::AlignCenter);
}

void TZQBE::construirConsultas(QWidget* page)
{
    auto* aviso1 = new QLabel(QStringLiteral("Al realizar este tipo de filtros no es posible realizar "
                                             "modificaciones a los datos seleccionados."),
                              page);
    aviso1->setGeometry(4, 4, 626, 16);
    auto* aviso2 = new QLabel(
        QStringLiteral(
            "Para realizar modificaciones a los datos por favor realice nuevamente QBE sin seleccionar algun "
            "filtro o utilice el boton de Seleccionar Dato que se encuentra en la forma principal."),
        page);
    aviso2->setGeometry(4, 20, 626, 32);
    aviso2->setWordWrap(true);

    m_gbIndi = new QGroupBox(QStringLiteral("  Realizar Filtro por  "), page);
    m_gbIndi->setGeometry(4, 56, 155, 200);
    const QStringList nombres = {QStringLiteral("Activos"),       QStringLiteral("Inactivos"),
                                 QStringLiteral("Pensionados"),   QStringLiteral("Jubilados"),
                                 QStringLiteral("Beneficiarios"), QStringLiteral("Retirados")};
    for (int i = 0; i < 6; ++i) {
        m_cbIndi[std::size_t(i)] = new QCheckBox(nombres[i], m_gbIndi);
        m_cbIndi[std::size_t(i)]->setGeometry(12, 24 + i * 28, 130, 20);
    }

    m_pcFiltros = new QTabWidget(page);
    m_pcFiltros->setGeometry(167, 56, 416, 240);
    m_tsContratos = new QWidget;
    m_tbsEmpleado = new QWidget;
    m_pcFiltros->addTab(m_tsContratos, QStringLiteral("Contratos"));
    m_pcFiltros->addTab(m_tbsEmpleado, QStringLiteral("Biodata"));

    // Both tabs share one layout: a check box that opens the filter, and a grid with labels in
    // column 0 and entry cells in column 1. The pointers come in by reference because the lambda
    // creates the controls and must store them in the members.
    auto montar = [this](QWidget* tab, QCheckBox*& cb, QTableWidget*& grid, int rows,
                         const QStringList& etiquetas) {
        cb = new QCheckBox(QStringLiteral("Realizar Filtros"), tab);
        cb->setGeometry(4, 4, 200, 20);
        grid = NuevaGrilla(tab, 2, rows);
        grid->setGeometry(4, 26, 400, 180);
        grid->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE")});
        for (int r = 0; r < rows; ++r) {
            auto* label = new QTableWidgetItem(etiquetas[r]);
            // Leaves out the editable flag, so a label cannot be typed over.
            label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            grid->setItem(r, 0, label);
            grid->setItem(r, 1, new QTableWidgetItem);
        }
        // Starts disabled to match the unticked box above it.
        habilitarFiltro(grid, false);
    };
    montar(m_tsContratos, m_cbContr, m_gridContr, 20, kEtiquetasContr);
    montar(m_tbsEmpleado, m_cbEmple, m_gridEmple, 9, kEtiquetasEmple);
    m_gridContr->setObjectName(QStringLiteral("SGAdicContr"));
    m_gridEmple->setObjectName(QStringLiteral("SGAdicEmple"));
    connect(m_cbContr, &QCheckBox::clicked, this,
            [this] { SafeCall([this] { CBAdicContrClick(this); }, this); });
    connect(m_cbEmple, &QCheckBox::clicked, this,
            [this] { SafeCall([this] { CBAdicEmpleClick(this); }, this); });

    m_btnAceptar2 =
        Boton(QStringLiteral("Aceptar"), QStringLiteral("Aceptar Selección"), page, {556, 302, 75, 25});
    m_btnCancelar2 = Boton(QStringLiteral("Cancelar"), QString(), page, {476, 302, 75, 25});
    connect(m_btnAceptar2, &QPushButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnAceptarClick(this); }, this); });
    connect(m_btnCancelar2, &QPushButton::clicked, this,
            [this] { SafeCall([this] { SpdBttnCancelarClick(this); }, this); });
}

// ---- cells ----

QString TZQBE::Cells(QTableWidget* grid, int col, int row)
{
    // Rows count from 1 here, with row 0 the header, while Qt counts data rows from 0: Cells(g, 1,
    // 3) reads item(2, 1). The column comes first, the reverse of Qt's order. A cell without an
    // item reads as empty text.
    if (row == 0) {
        QTableWidgetItem* h = grid->horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    QTableWidgetItem* item = grid->item(row - 1, col);
    return item ? item->text() : QString();
}

void TZQBE::SetCells(QTableWidget* grid, int col, int row, const QString& text)
{
    if (row == 0) {
        grid->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    QTableWidgetItem* item = grid->item(row - 1, col);
    // A Qt table cell has no item until one is set, and the table then owns it. A new item starts
    // out editable, which is why ejecutarQBE calls ajustarEdicion after filling the grid.
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row - 1, col, item);
    }
    item->setText(text);
}

void TZQBE::SeleccionarCelda(QTableWidget* grid, int col, int row)
{
    grid->setCurrentCell(row - 1, col);
    ajustarEdicion(grid);
}

void TZQBE::ajustarEdicion(QTableWidget* grid)
{
    // TIPO and CAMPO cannot be edited, nor the description.
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (QTableWidgetItem* item = grid->item(r, c)) {
                // Just the editable bit is switched; the item's other flags stay as they were.
                const bool editable = c == 1;
                item->setFlags(editable ? (item->flags() | Qt::ItemIsEditable)
                                        : (item->flags() & ~Qt::ItemIsEditable));
            }
}

// ---- opening and filling ----

bool TZQBE::FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, bool pBoPermiteFiltros, QString& pStTabla,
                            bool& pBoFiltroContr, bool& pBoFiltroEmple, TFiltroContrato& pContrato,
                            TFiltroEmpleado& pEmpleado, QString& pStIndicador, int pInMaxIndicador,
                            TListaCampos& pLista, std::int16_t pSmCantCampos, std::int16_t pSmWhere,
                            QString& pStSQL, bool pBoRestringe, bool, const QString& pStFormatoFecha)
{
    FBoBiEmple = pBoBiEmple;
    FBoNmContr = pBoNmContr;
    gBoPermiteFiltros = pBoPermiteFiltros;
    // The class name becomes the folder of the saved queries, so it has to be set before
    // SetupConsultas runs. Without an owner the dialog's own class serves.
    FNameOwner = Owner() ? Owner()->ClassName() : ClassName();
    gBoRestringe = pBoRestringe;
    gBoPregTodo = true;

    FStFormatoFecha = pStFormatoFecha;
    // A blank format leaves the current short date format alone. Otherwise the shared setting is
    // changed, which stays in force after the dialog closes.
    if (!Trim(FStFormatoFecha).isEmpty() && FStFormatoFecha != FormatSettings.ShortDateFormat) {
        FormatSettings.ShortDateFormat = FStFormatoFecha;
        UpdateFormatSettings = false;
    }

    SetupConsultas();

    // Working copies, written back to the parameters at the end. leerFiltros changes them after an
    // OK, so a cancelled run returns both arrays as they came in.
    m_contr = pContrato;
    m_emple = pEmpleado;
    gBoFiltroAdicionalContr = pBoFiltroContr;
    gBoFiltroAdicionalEmple = pBoFiltroEmple;
    gStValorIndicador = pStIndicador;

    // A qualifier is used for a single table whose list has a COD_EMPL field: "NM_CONTR" becomes
    // "NM_CONTR.". A comma means several tables, for which one prefix cannot serve, so it stays
    // empty.
    if (pStTabla.contains(u','))
        gStTabla.clear();
    else if (TieneCamposContratos(pLista))
        gStTabla = pStTabla + QStringLiteral(".");
    else
        gStTabla.clear();

    QString texto;
    const bool ok = ejecutarQBE(pLista, pSmCantCampos, pSmWhere, texto);
    // Appended, not assigned: the caller may pass text already begun. After a cancel texto is
    // empty and nothing is added.
    pStSQL += texto;
    // QString::left returns the whole text for a negative count, so the limit is raised to 0
    // first: "AIP" gives "AI" with 2 and empty text with -1. The cut applies after a cancel too.
    pStIndicador = gStValorIndicador.left(qMax(0, pInMaxIndicador));
    pBoFiltroContr = gBoFiltroAdicionalContr;
    pBoFiltroEmple = gBoFiltroAdicionalEmple;
    pContrato = m_contr;
    pEmpleado = m_emple;
    return ok;
}

bool TZQBE::FboGn_LlamarQBE(
    bool pBoBiEmple, bool pBoNmContr, bool pBoPermiteFiltros, QString& pStTabla, bool& pBoFiltroContr,
    bool& pBoFiltroEmple, QString& pStCodCarg, QString& pStCodCcos, QString& pStCodCenp, QString& pStCodArea,
    QString& pStCodGpro, QString& pStCodTnom, QString& pStTipCont, QString& pStTipSala, QString& pStForPago,
    QString& pStCodArbo, QString& pStIdeArbo, QString& pStCodNiv1, QString& pStCodNiv2, QString& pStCodNiv3,
    QString& pStCodNiv4, QString& pStCodNiv5, QString& pStCodNiv6, QString& pStCodNiv7, QString& pStRmtNive,
    QString& pStFecCont, QString& pStNomEmpl, QString& pStApeEmpl, QString& pStTipDocu, QString& pStCodInte,
    QString& pStSexEmpl, QString& pStNaciona, QString& pStFecNaci, QString& pStEstCivi, QString& pStRelEmpl,
    QString& pStIndicador, int pInMaxIndicador, TListaCampos& pLista, std::int16_t pSmCantCampos,
    std::int16_t pSmWhere, QString& pStSQL, bool pBoRestringe, bool pBoPregTodo,
    const QString& pStFormatoFecha)
{
    // Pointers in the order of the grid rows let plain loops copy the parameters in and out. The
    // parameters are of one type, so a swapped pair would compile and send a value to the wrong
    // filter.
    std::array<QString*, 20> c = {&pStCodCarg, &pStCodCcos, &pStCodCenp, &pStCodArea, &pStCodGpro,
                                  &pStCodTnom, &pStTipCont, &pStTipSala, &pStForPago, &pStCodArbo,
                                  &pStIdeArbo, &pStCodNiv1, &pStCodNiv2, &pStCodNiv3, &pStCodNiv4,
                                  &pStCodNiv5, &pStCodNiv6, &pStCodNiv7, &pStRmtNive, &pStFecCont};
    std::array<QString*, 9> e = {&pStNomEmpl, &pStApeEmpl, &pStTipDocu, &pStCodInte, &pStSexEmpl,
                                 &pStNaciona, &pStFecNaci, &pStEstCivi, &pStRelEmpl};
    TFiltroContrato contrato;
    TFiltroEmpleado empleado;
    for (std::size_t i = 0; i < c.size(); ++i)
        contrato[i] = *c[i];
    for (std::size_t i = 0; i < e.size(); ++i)
        empleado[i] = *e[i];
    const bool ok =
        FboGn_LlamarQBE(pBoBiEmple, pBoNmContr, pBoPermiteFiltros, pStTabla, pBoFiltroContr, pBoFiltroEmple,
                        contrato, empleado, pStIndicador, pInMaxIndicador, pLista, pSmCantCampos, pSmWhere,
                        pStSQL, pBoRestringe, pBoPregTodo, pStFormatoFecha);
    // Copied back whatever ok says; after a cancel these are the values that came in.
    for (std::size_t i = 0; i < c.size(); ++i)
        *c[i] = contrato[i];
    for (std::size_t i = 0; i < e.size(); ++i)
        *e[i] = empleado[i];
    return ok;
}

void TZQBE::FormatoFechaSesion()
{
    // Freezes the format for one run. The menu can change FStFormatoFecha while the dialog is
    // open, but placeholders already in the cells keep the old format, and code that compares or
    // restores them needs the one they were written in.
    FStFormatoSesion = FStFormatoFecha;
}

bool TZQBE::ejecutarQBE(TListaCampos& nombres1, std::int16_t CantCampos, std::int16_t clauswhere,
                        QString& SQL)
{
    SQL.clear();
    FormatoFechaSesion();
    // A count beyond the list is cut to its size and a negative one becomes 0, which keeps
    // nombres1[i] in range: 12 fields asked of a list of 9 give 9 rows.
    const int n = qMax(0, qMin(int(CantCampos), int(nombres1.size())));
    m_grid->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const TArCampos& campo = nombres1[i];
        SetCells(m_grid, 0, i + 1, campo.lStDescCampo);
        SetCells(m_grid, 2, i + 1, campo.lStTipoCampo);
        SetCells(m_grid, 3, i + 1, campo.lStNombCampo);
        QString valor = campo.lStValoCampo;
        // An empty date field shows the session format as a hint of what to type, for example
        // yyyymmdd. limpiarGrilla puts the same text back, and ZsFchQBEClick replaces it with the
        // chosen date.
        if (campo.lStTipoCampo == TipoFecha && valor.isEmpty())
            valor = FStFormatoSesion;
        SetCells(m_grid, 1, i + 1, valor);
        m_grid->item(i, 0)->setToolTip(campo.lStDescCampo);
    }
    ajustarEdicion(m_grid);

    if (gBoPermiteFiltros) {
        // Letters are looked up one by one, so their order in gStValorIndicador does not matter
        // but their case does: "RA" ticks Activos and Retirados, "ra" neither.
        for (int i = 0; i < 6; ++i)
            m_cbIndi[std::size_t(i)]->setChecked(!Trim(gStValorIndicador).isEmpty() &&
                                                 gStValorIndicador.contains(kLetrasIndicador[i]));
        m_cbContr->setChecked(gBoFiltroAdicionalContr);
        m_cbEmple->setChecked(gBoFiltroAdicionalEmple);
        AsignarFiltroAdicional();
        habilitarFiltro(m_gridContr, gBoFiltroAdicionalContr);
        habilitarFiltro(m_gridEmple, gBoFiltroAdicionalEmple);
        // With FBoNmContr the page offers the Biodata tab alone, widened over the place of the
        // hidden check boxes. Otherwise the whole page depends on a COD_EMPL field in the list,
        // and Biodata is hidden when FBoBiEmple is set. Both branches set sizes and visibility
        // again, so an earlier opening leaves no trace in them.
        if (FBoNmContr) {
            m_pages->setTabVisible(1, true);
            m_pcFiltros->setTabVisible(0, false);
            m_pcFiltros->setTabVisible(1, true);
            m_gbIndi->setVisible(false);
            m_pcFiltros->setGeometry(7, 56, 578, m_pcFiltros->height());
            m_gridEmple->setFixedWidth(558);
            m_gridEmple->setColumnWidth(1, 400);
        } else {
            m_pcFiltros->setGeometry(167, 56, 416, m_pcFiltros->height());
            m_gridEmple->setFixedWidth(400);
            m_gridEmple->setColumnWidth(1, 188);
            m_pages->setTabVisible(1, TieneCamposContratos(nombres1));
            m_pcFiltros->setTabVisible(0, true);
            m_pcFiltros->setTabVisible(1, !FBoBiEmple);
            m_gbIndi->setVisible(true);
        }
    } else {
        m_pages->setTabVisible(1, false);
    }

    limpiarLb();
    // Cleared before showing; an acceptance left from an earlier run would make CloseQuery skip
    // its test.
    m_aceptacionRevisada = false;
    if (ShowModal() != mrOk)
        return false;

    // Runs before the SQL is built and sets the members that ConfigurarSQL later uses. The builder
    // gets n, the count already held to the list's size, not the raw parameter.
    leerFiltros();
    AsignarSQL(nombres1, clauswhere, SQL, n);
    return true;
}

void TZQBE::leerFiltros()
{
    gStValorIndicador.clear();
    gBoFiltroAdicionalContr = m_cbContr->isChecked();
    gBoFiltroAdicionalEmple = m_cbEmple->isChecked();
    // A ticked box with no text in its rows filters nothing, so its flag is lowered and the caller
    // sees the filter as off.
    auto algunValor = [](QTableWidget* g, int rows) {
        for (int r = 1; r <= rows; ++r)
            if (!Cells(g, 1, r).isEmpty())
                return true;
        return false;
    };
    if (gBoFiltroAdicionalContr && !algunValor(m_gridContr, 20)) {
        gBoFiltroAdicionalContr = false;
        for (int r = 1; r <= 20; ++r)
            SetCells(m_gridContr, 1, r, QString());
    }
    if (gBoFiltroAdicionalEmple && !algunValor(m_gridEmple, 9)) {
        gBoFiltroAdicionalEmple = false;
        for (int r = 1; r <= 9; ++r)
            SetCells(m_gridEmple, 1, r, QString());
    }
    // The values are stored whatever the flags say, so they have to be read together with
    // gBoFiltroAdicionalContr and gBoFiltroAdicionalEmple.
    for (int r = 1; r <= 20; ++r)
        m_contr[std::size_t(r - 1)] = Cells(m_gridContr, 1, r);
    for (int r = 1; r <= 9; ++r)
        m_emple[std::size_t(r - 1)] = Cells(m_gridEmple, 1, r);
    // Rebuilt in check box order, whatever order came in: Activos and Retirados give "AR".
    for (int i = 0; i < 6; ++i)
        if (m_cbIndi[std::size_t(i)]->isChecked())
            gStValorIndicador += kLetrasIndicador[i];
}

void TZQBE::AsignarFiltroAdicional()
{
    // The reverse of the copying in leerFiltros, with row r paired to index r - 1 in both. A
    // filter that is off writes nothing to its grid.
    if (gBoFiltroAdicionalContr)
        for (int r = 1; r <= 20; ++r)
            SetCells(m_gridContr, 1, r, m_contr[std::size_t(r - 1)]);
    if (gBoFiltroAdicionalEmple)
        for (int r = 1; r <= 9; ++r)
            SetCells(m_gridEmple, 1, r, m_emple[std::size_t(r - 1)]);
}

void TZQBE::AsignarSQL(TListaCampos& nombres1, std::int16_t clauswhere, QString& SQL, int CantCampos)
{
    // A new builder is loaded for the call with what the form holds: one (expression, type, field)
    // entry per row, the sort items in list order, the session format and the qualifier. Row order
    // matters, as nombres1 was used to fill the grid in the same order.
    TQbeTexto texto;
    for (int r = 1; r <= m_grid->rowCount(); ++r)
        texto.Filas.append({Cells(m_grid, 1, r), Cells(m_grid, 2, r), Cells(m_grid, 3, r)});
    for (int i = 0; i < m_listBoxO->count(); ++i)
        texto.Orden << m_listBoxO->item(i)->text();
    texto.FormatoSesion = FStFormatoSesion;
    texto.Tabla = gStTabla;
    texto.Columnas = ColumnasPantalla;
    texto.AsignarSQL(nombres1, clauswhere, SQL, CantCampos);
}

void TZQBE::ConfigurarSQL(QString& S) const
{
    // Works from the members the last run left, so it belongs after FboGn_LlamarQBE has returned
    // true. It passes on the contract values and the indicator letters; the conditions of the main
    // grid go through AsignarSQL instead.
    TQbeTexto texto;
    texto.FiltroAdicionalContr = gBoFiltroAdicionalContr;
    texto.ValoresContrato = m_contr;
    texto.ValorIndicador = gStValorIndicador;
    texto.ConfigurarSQL(S);
}

bool TZQBE::TieneCamposContratos(const TListaCampos& Lista)
{
    // A part match, so a qualified name such as "E.COD_EMPL" counts as well, in either letter
    // case.
    for (const TArCampos& c : Lista)
        if (c.lStNombCampo.toUpper().contains(QLatin1String("COD_EMPL")))
            return true;
    return false;
}

bool TZQBE::TabConsultasVisible() const
{
    // Tabs are known by the order in which the constructor added them: 0 is General, 1 is
    // Consultas.
    return m_pages->isTabVisible(1);
}

bool TZQBE::TabContratosVisible() const
{
    return m_pcFiltros->isTabVisible(0);
}

bool TZQBE::TabBiodataVisible() const
{
    return m_pcFiltros->isTabVisible(1);
}

// ---- showing and closing ----

void TZQBE::FormShow(TComponent*)
{
    // Showing the form starts on the General page with the search box focused, whichever page was
    // open last.
    m_pages->setCurrentIndex(0);
    m_edit1->setFocus();
    for (int r = 1; r <= 20; ++r)
        SetCells(m_gridContr, 0, r, kEtiquetasContr[r - 1]);
    for (int r = 1; r <= 9; ++r)
        SetCells(m_gridEmple, 0, r, kEtiquetasEmple[r - 1]);
    m_lblNada->setText(QStringLiteral("Ostrak"));
}

bool TZQBE::eventFilter(QObject* watched, QEvent* event)
{
    // A key press arrives here when the focused child has passed it on. Enter is taken as
    // acceptance and swallowed by returning true; other keys go on to the base class.
    if (watched == Widget() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QChar c(13);
            SafeCall([this, &c] { FormKeyPress(this, c); }, this);
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TZQBE::FormKeyPress(TComponent*, QChar& Key)
{
    if (Key == QChar(13)) {
        Key = QChar(0);
        // Enter gets no waiver for ticked filter boxes, which the button does give: with no
        // condition in the main grid the question about opening everything is still asked.
        aceptar(false);
    }
}

void TZQBE::SpdBttnAceptarClick(TComponent*)
{
    aceptar(true);
}

void TZQBE::SpdBttnCancelarClick(TComponent*)
{
    SetModalResult(mrCancel);
}

void TZQBE::aceptar(bool desdeBoton)
{
    // A ticked filter or indicator box already narrows the query, so the button drops the
    // question, and gBoPregTodo stays false until the next FboGn_LlamarQBE. A restricted screen
    // gains nothing from it: gBoRestringe still asks for a condition in the main grid.
    if (desdeBoton) {
        bool filtro = m_cbContr->isChecked() || m_cbEmple->isChecked();
        for (QCheckBox* cb : m_cbIndi)
            filtro = filtro || cb->isChecked();
        if (filtro)
            gBoPregTodo = false;
    }
    if (!aceptacionPermitida())
        return;
    // Set before the modal result, so that CloseQuery does not put the same question to the user
    // twice.
    m_aceptacionRevisada = true;
    SetModalResult(mrOk);
}

// The conditions count as they come out of the text builder (sort part left
// out): a cell that yields no condition does not filter, so it must not let a
// restricted screen open unfiltered.
bool TZQBE::aceptacionPermitida()
{
    if (!gBoRestringe && !gBoPregTodo)
        return true;
    TQbeTexto texto;
    for (int r = 1; r <= m_grid->rowCount(); ++r)
        texto.Filas.append({Cells(m_grid, 1, r), Cells(m_grid, 2, r), Cells(m_grid, 3, r)});
    texto.FormatoSesion = FStFormatoSesion;
    texto.Tabla = gStTabla;
    texto.Columnas = ColumnasPantalla;
    // The trial run writes to a scratch list and text, so the caller's data is untouched if the
    // user stays in the dialog. The builder is loaded like the one in AsignarSQL, sort items
    // aside; a setting added there is needed here too, or the test would judge other text than the
    // one returned.
    TListaCampos copia;
    QString condiciones;
    texto.AsignarSQL(copia, 1, condiciones, m_grid->rowCount());
    if (!Trim(condiciones).isEmpty())
        return true;
    // The restriction outranks the question: it refuses outright, while an unrestricted screen
    // lets the user confirm with yes.
    if (gBoRestringe) {
        Application->MessageBox(QStringLiteral("Query Restringido a Filtrar Siempre"), QString(),
                                MB_ICONWARNING);
        return false;
    }
    return Application->MessageBox(QStringLiteral("Consulta Todos los Registros ?"), QString(),
                                   MB_ICONQUESTION | MB_YESNO) == IDYES;
}

bool TZQBE::CloseQuery()
{
    // Catches an OK result that did not come through aceptar(); a cancel goes to the base class
    // without the test.
    if (ModalResult() == mrOk && !m_aceptacionRevisada && !aceptacionPermitida())
        return false;
    return TForm::CloseQuery();
}

// ---- sort list ----

void TZQBE::SpdBtnCriterioClick(TComponent*)
{
    // currentRow() is -1 when no cell is current, which becomes row 0 here and ends the call.
    const int row = m_grid->currentRow() + 1;
    if (row < 1)
        return;
    const QString campo = Cells(m_grid, 3, row);
    if (Trim(campo).isEmpty())
        return;
    // A field is listed once whatever its direction: with "COD - ASC" present, adding COD as DESC
    // does nothing. The direction of a listed field is changed with the radio buttons.
    for (int i = 0; i < m_listBoxO->count(); ++i)
        if (CampoDeOrden(m_listBoxO->item(i)->text()).compare(Trim(campo), Qt::CaseInsensitive) == 0)
            return;
    m_listBoxO->addItem(campo +
                        (m_rdDesc->isChecked() ? QStringLiteral(" - DESC") : QStringLiteral(" - ASC")));
}

void TZQBE::RdGrpOrdenClick(TComponent*)
{
    // With no sort item selected, the choice just sets the direction for the next field added.
    QListWidgetItem* item = m_listBoxO->currentItem();
    if (!item)
        return;
    item->setText(CampoDeOrden(item->text()) +
                  (m_rdDesc->isChecked() ? QStringLiteral(" - DESC") : QStringLiteral(" - ASC")));
}

void TZQBE::SpbArribaClick(TComponent*)
{
    const int i = m_listBoxO->currentRow();
    if (i <= 0)
        return;
    // takeItem hands the item over without destroying it, so the same object goes back in one
    // place higher: moving C in A, B, C gives A, C, B. The place in the list is the order in which
    // AsignarSQL hands the items to the builder.
    m_listBoxO->insertItem(i - 1, m_listBoxO->takeItem(i));
    m_listBoxO->setCurrentRow(i - 1);
    m_listBoxO->setFocus();
}

void TZQBE::SpbAbajoClick(TComponent*)
{
    const int i = m_listBoxO->currentRow();
    if (i < 0 || i >= m_listBoxO->count() - 1)
        return;
    // Once the item is out, its follower has moved up to i, so i + 1 is the place after it: moving
    // A in A, B, C gives B, A, C.
    m_listBoxO->insertItem(i + 1, m_listBoxO->takeItem(i));
    m_listBoxO->setCurrentRow(i + 1);
}

void TZQBE::SpdBttnBorradoClick(TComponent*)
{
    // takeItem ends the list's ownership of the item, hence the delete.
    const int i = m_listBoxO->currentRow();
    if (i >= 0)
        delete m_listBoxO->takeItem(i);
}

void TZQBE::limpiarLb()
{
    m_listBoxO->clear();
}

// ---- editing aids ----

QTableWidget* TZQBE::GetGrilla() const
{
    // While a cell is being edited the focus is on the editor inside the grid, so descendants are
    // checked as well. With the focus outside the three grids, the main one is used.
    QWidget* focus = QApplication::focusWidget();
    for (QTableWidget* g : {m_grid, m_gridContr, m_gridEmple})
        if (focus && (focus == g || g->isAncestorOf(focus)))
            return g;
    return m_grid;
}

void TZQBE::ZsCmbCodigo1Change(TComponent*)
{
    // Replaces the text of the cell, unlike the operator menu, which adds to it.
    const int row = m_grid->currentRow() + 1;
    if (row >= 1)
        SetCells(m_grid, 1, row, m_combo->CodigoActual());
}

void TZQBE::PruebaToken1Click(int index)
{
    if (index < 0 || index >= kCodigos.size())
        return;
    QTableWidget* g = GetGrilla();
    const int row = g->currentRow() + 1;
    if (row < 1)
        return;
    // Appending lets an expression be built up step by step: "10" and index 11 give "10 or ".
    const QString texto = Cells(g, 1, row) + kCodigos[index];
    SetCells(g, 1, row, texto);
    // An open editor would write its old text over the cell when it closes, so it gets the new
    // text too, with the cursor at the end ready for the operand.
    if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        editor && g->isAncestorOf(editor)) {
        editor->setText(texto);
        editor->end(false);
    }
}

void TZQBE::SetupFechaQBEClick(const QString& caption)
{
    // Removes the mnemonic sign a menu caption may carry. The new format applies to dates picked
    // from now on; FStFormatoSesion and the placeholders in the grid do not change.
    FStFormatoFecha = QString(caption).remove(u'&');
}

void TZQBE::StringGrid1DblClick(QTableWidget* grid)
{
    const int row = grid->currentRow() + 1;
    const int col = grid->currentColumn();
    // The two extra filter grids have no type or field column, so there is nothing to append or to
    // pick a date for.
    if (row < 1 || grid != m_grid)
        return;
    if (col == 1)
        SetCells(grid, 1, row, Cells(grid, 1, row) + Cells(grid, 3, row));
    else if (col == 2 && Cells(grid, 2, row) == TipoFecha)
        m_fecha->Click();
}

void TZQBE::ZsFchQBEClick(TComponent*)
{
    const QString elegida = m_fecha->Fecha();
    // With this text there is no date to convert, so the cell keeps what it has.
    if (elegida == kPlaceholderUnknown)
        return;
    const int row = m_grid->currentRow() + 1;
    if (row < 1)
        return;
    const QString fecha = FormatDateTime(FStFormatoFecha, LeerFechaCorta(elegida));
    QString celda = Cells(m_grid, 1, row);
    // The placeholder is no condition, so it gives way to the date. After other text the date is
    // added in quotes: ">=" with format yyyymmdd and 5 March 2024 gives ">= '20240305'". An empty
    // cell gets the date without quotes.
    if (Trim(celda) == Trim(FStFormatoSesion))
        celda.clear();
    if (!Trim(celda).isEmpty())
        celda = Trim(celda) + QStringLiteral(" '") + fecha + QStringLiteral("'");
    else
        celda = fecha;
    SetCells(m_grid, 1, row, celda);
}

void TZQBE::Edit1Change(TComponent*)
{
    UbicarCampoGrid(m_edit1->text());
}

void TZQBE::UbicarCampoGrid(const QString& Texto)
{
    // Finds part of a description, ignoring case, and stops at the first match. Empty text is
    // contained in any description, so clearing the search box goes back to row 1.
    const QString buscado = Texto.toLower();
    for (int r = 1; r <= m_grid->rowCount(); ++r)
        if (Cells(m_grid, 0, r).toLower().contains(buscado)) {
            SeleccionarCelda(m_grid, 1, r);
            m_grid->scrollToItem(m_grid->item(r - 1, 1), QAbstractItemView::PositionAtTop);
            return;
        }
}

void TZQBE::habilitarFiltro(QTableWidget* grid, bool on)
{
    QPalette pal = grid->palette();
    // A closed grid takes the button colour to look greyed out; the pale yellow of the main grid
    // shows that it is open for entry.
    pal.setColor(QPalette::Base, on ? QColor(255, 255, 225) : grid->palette().color(QPalette::Button));
    grid->setPalette(pal);
    grid->setEnabled(on);
    // Gives the operator menu a row to write to, since PruebaToken1Click does nothing without a
    // current one.
    if (on && grid->rowCount() > 0)
        grid->setCurrentCell(0, 1);
}

void TZQBE::CBAdicContrClick(TComponent*)
{
    // Unticking throws the typed values away, so ticking the box again starts from blank cells.
    habilitarFiltro(m_gridContr, m_cbContr->isChecked());
    if (!m_cbContr->isChecked())
        for (int r = 1; r <= 20; ++r)
            SetCells(m_gridContr, 1, r, QString());
}

void TZQBE::CBAdicEmpleClick(TComponent*)
{
    habilitarFiltro(m_gridEmple, m_cbEmple->isChecked());
    if (!m_cbEmple->isChecked())
        for (int r = 1; r <= 9; ++r)
            SetCells(m_gridEmple, 1, r, QString());
}

void TZQBE::limpiarGrilla()
{
    // Date rows go back to the placeholder and not to blank, as ejecutarQBE shows them at the
    // start.
    for (int r = 1; r <= m_grid->rowCount(); ++r)
        SetCells(m_grid, 1, r, Cells(m_grid, 2, r) == TipoFecha ? FStFormatoSesion : QString());
}

void TZQBE::LimpiarConsulta()
{
    for (QCheckBox* cb : m_cbIndi)
        cb->setChecked(false);
    m_cbContr->setChecked(false);
    m_cbEmple->setChecked(false);
    // setChecked does not emit clicked, so the handlers are called by hand to close and empty the
    // two grids.
    CBAdicContrClick(this);
    CBAdicEmpleClick(this);
}

void TZQBE::SpdBttnLimpiarClick(TComponent*)
{
    // Clears conditions and filters; the sort list stays as it is.
    limpiarGrilla();
    LimpiarConsulta();
}

// ---- saved queries ----

QString TZQBE::CarpetaConsultas() const
{
    // One folder per owner class keeps queries of different owners apart even when they are named
    // alike.
    return QStringLiteral("c:\\Ostrak\\Consultas\\") + FNameOwner;
}

QString TZQBE::rutaConsulta(const QString& nombre) const
{
    return CarpetaConsultas() + QStringLiteral("\\") + nombre + kExtension;
}

void TZQBE::SetupConsultas()
{
    m_lstConsulta->clear();
    FConsultas = 0;
    // No folder means that nothing has been saved yet; SpdBttnNuevaClick creates it.
    if (!DirectoryExists(CarpetaConsultas()))
        return;
    m_renombrando = true;
    for (const QString& archivo : ListDirectory(CarpetaConsultas(), QStringLiteral("*.zqb"))) {
        auto* item = new QListWidgetItem(IconoConsulta(false), archivo.left(archivo.size() - 4));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // Remembers the name the file has on disk. After an in-place edit the item already shows
        // the new text, and the rename still needs the old one.
        item->setData(Qt::UserRole + 1, item->text());
        m_lstConsulta->addItem(item);
        ++FConsultas;
    }
    m_renombrando = false;
}

void TZQBE::GuardarExpresion(const QString& Consulta)
{
    // Writes one key per field and leaves empty cells out, so a grid without text writes nothing.
    // Line breaks are flattened because an INI value ends with its line.
    TIniFile ini(rutaConsulta(Consulta));
    for (int r = 1; r <= m_grid->rowCount(); ++r) {
        const QString valor = Cells(m_grid, 1, r);
        if (!valor.isEmpty())
            ini.WriteString(kSeccionSQL, Cells(m_grid, 3, r), UnaLinea(valor));
    }
}

void TZQBE::GuardarOrdenamiento(const QString& Consulta)
{
    TIniFile ini(rutaConsulta(Consulta));
    // The running number keeps the keys distinct; VisualizaConsulta reads them back in the order
    // the section gives them.
    for (int i = 0; i < m_listBoxO->count(); ++i)
        ini.WriteString(kSeccionOrden, QString::number(i), m_listBoxO->item(i)->text());
}

void TZQBE::VisualizaConsulta(const QString& Consulta)
{
    limpiarLb();
    const QString ruta = rutaConsulta(Consulta);
    // For a name without a file the expression cells are blanked and the sort list stays empty, so
    // nothing of the query shown before remains.
    const bool existe = FileExists(ruta);
    TIniFile ini(ruta);
    for (int r = 1; r <= m_grid->rowCount(); ++r) {
        const QString campo = Cells(m_grid, 3, r);
        QString valor = existe ? ini.ReadString(kSeccionSQL, campo, QString()) : QString();
        // A placeholder saved under another date format follows the
        // dialog's format from now on.
        if (existe && Cells(m_grid, 2, r) == TipoFecha && TQbeTexto::FechaIncompleta(valor) &&
            Trim(valor) != Trim(FStFormatoFecha)) {
            valor = Trim(FStFormatoFecha);
            ini.WriteString(kSeccionSQL, campo, valor);
        }
        // UnaLinea also trims, so a value with outer blanks or line breaks is written back in its
        // short form and needs no rewriting at the next load.
        const QString limpio = UnaLinea(valor);
        if (existe && limpio != valor && !valor.isEmpty()) {
            valor = limpio;
            ini.WriteString(kSeccionSQL, campo, valor);
        }
        SetCells(m_grid, 1, r, valor);
    }
    if (!existe)
        return;
    TStringList claves;
    ini.ReadSection(kSeccionOrden, claves);
    for (int i = 0; i < claves.Count(); ++i)
        m_listBoxO->addItem(ini.ReadString(kSeccionOrden, claves[i], QString()));
}

bool TZQBE::BorraConsulta(const QString& Consulta)
{
    return DeleteFile(rutaConsulta(Consulta));
}

QListWidgetItem* TZQBE::itemEnfocado() const
{
    return m_lstConsulta->currentItem();
}

void TZQBE::marcarItems(QListWidgetItem* mostrado)
{
    // Changing an icon or data emits itemChanged, which would be taken for a rename. Passing
    // nullptr matches no item and so unmarks the whole list.
    m_renombrando = true;
    for (int i = 0; i < m_lstConsulta->count(); ++i) {
        QListWidgetItem* item = m_lstConsulta->item(i);
        item->setIcon(IconoConsulta(item == mostrado));
        item->setData(Qt::UserRole, item == mostrado ? 1 : 0);
    }
    m_renombrando = false;
}

void TZQBE::LstVwConsultaClick(TComponent*)
{
    QListWidgetItem* item = itemEnfocado();
    marcarItems(item);
    if (item)
        VisualizaConsulta(item->text());
}

void TZQBE::SpdBttnNuevaClick(TComponent*)
{
    ++FConsultas;
    // The first free name: never one whose file exists or that the list
    // shows (a query saved without keys has no file yet).
    auto usado = [this](const QString& nombre) {
        if (FileExists(rutaConsulta(nombre)))
            return true;
        for (int i = 0; i < m_lstConsulta->count(); ++i)
            if (m_lstConsulta->item(i)->text().compare(nombre, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // The search starts at the new count: with 2 queries listed the first try is SQL003, then
    // SQL004 if that is taken. rightJustified pads without cutting, so 1000 gives SQL1000.
    int numero = FConsultas;
    QString nombre;
    do {
        nombre = QStringLiteral("SQL") + QString::number(numero++).rightJustified(3, u'0');
    } while (usado(nombre));
    // The folder has to exist before the INI files can be written into it.
    ForceDirectories(CarpetaConsultas());
    m_renombrando = true;
    auto* item = new QListWidgetItem(IconoConsulta(false), nombre);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(Qt::UserRole + 1, nombre);
    m_lstConsulta->addItem(item);
    m_renombrando = false;
    // A new query is not blank: it stores what the grid and the sort list hold at this moment.
    GuardarExpresion(nombre);
    GuardarOrdenamiento(nombre);
}

void TZQBE::SpdBttnAnteriorClick(bool siguiente)
{
    m_lstConsulta->setFocus();
    if (m_lstConsulta->count() == 0)
        return;
    QListWidgetItem* actual = itemEnfocado();
    int i = 0;
    // Without a current item either arrow goes to the first query. Otherwise the row moves by one
    // and stops at the ends: from row 2, the last of 3, next gives 3, which is above 2, and
    // nothing happens.
    if (actual) {
        i = m_lstConsulta->row(actual) + (siguiente ? 1 : -1);
        if (i < 0 || i > qMin(int(FConsultas), m_lstConsulta->count()) - 1)
            return;
    }
    QListWidgetItem* elegido = m_lstConsulta->item(i);
    m_lstConsulta->setCurrentItem(elegido);
    LstVwConsultaClick(this);
}

void TZQBE::SpdBttnBorraConsultaClick(TComponent*)
{
    QListWidgetItem* item = itemEnfocado();
    if (!item)
        return;
    // The entry leaves the list after its file has been deleted; if that fails, both the entry and
    // FConsultas stay as they were.
    if (BorraConsulta(item->text())) {
        --FConsultas;
        delete m_lstConsulta->takeItem(m_lstConsulta->row(item));
    }
}

void TZQBE::Renombrar1Click(TComponent*)
{
    // Ending the edit emits itemChanged, which leads to LstVwConsultaEdited.
    if (QListWidgetItem* item = itemEnfocado())
        m_lstConsulta->editItem(item);
}

void TZQBE::LstVwConsultaEdited(QListWidgetItem* item, const QString& S)
{
    if (!item)
        return;
    // The mark is taken off before the checks, so it goes even when the new name is refused.
    marcarItems(nullptr);
    // The file's old name: the item still shows it unless Qt's in-place
    // editor already wrote the new text.
    QString anterior = item->data(Qt::UserRole + 1).toString();
    if (anterior.isEmpty())
        anterior = item->text();
    const QString nuevo = Trim(S);
    // Puts the old name back without a second pass through this method: setText emits itemChanged,
    // and m_renombrando holds it off.
    auto revertir = [this, item, &anterior] {
        m_renombrando = true;
        item->setText(anterior);
        m_renombrando = false;
    };
    // Nothing to rename, but the text is set again to drop blanks typed around the name.
    if (nuevo == anterior) {
        revertir();
        return;
    }
    // motivo stays empty while the name is acceptable. Path signs are refused because the name
    // goes straight into a file path, where they would point outside the folder.
    QString motivo;
    if (nuevo.isEmpty())
        motivo = QStringLiteral("El nombre de la consulta no puede estar vacío");
    else if (nuevo.contains(u'\\') || nuevo.contains(u'/') || nuevo.contains(u':') ||
             nuevo.contains(QLatin1String("..")))
        motivo = QStringLiteral("El nombre de la consulta no puede contener \\, /, : ni ..");
    else {
        bool existe = FileExists(rutaConsulta(nuevo));
        // The item itself is passed over, as it may already show the new text. Names that differ
        // just in case count as equal, as they do for Windows files.
        for (int i = 0; i < m_lstConsulta->count() && !existe; ++i)
            existe = m_lstConsulta->item(i) != item &&
                     m_lstConsulta->item(i)->text().compare(nuevo, Qt::CaseInsensitive) == 0;
        if (existe)
            motivo = QStringLiteral("Ya existe una consulta con el nombre [%1]").arg(nuevo);
    }
    if (!motivo.isEmpty()) {
        revertir();
        throw EInOutError(motivo);
    }
    // A query saved without keys has no file, so just its entry is renamed. When the file cannot
    // be renamed, the old name returns before the exception, and list and disk still agree.
    if (FileExists(rutaConsulta(anterior)) && !RenameFile(rutaConsulta(anterior), rutaConsulta(nuevo))) {
        revertir();
        throw EInOutError(
            QStringLiteral("No se pudo renombrar la consulta [%1] a [%2]").arg(anterior, nuevo));
    }
    // Reached once the disk is settled. Storing the new name here makes the next edit start from
    // the file's present name.
    m_renombrando = true;
    item->setText(nuevo);
    item->setData(Qt::UserRole + 1, nuevo);
    m_renombrando = false;
}
