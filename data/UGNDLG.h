#pragma once
// TZQBE: the modal query-by-example dialog of every screen. The query button
// hands it the screen's field list (TArCampos); the user types a condition per
// field in the grid StringGrid1 (columns DESCRIPCION, EXPRESION QBE, TIPO,
// CAMPO), picks sort fields into ListBoxO, may set contract, employee and
// status filters on the "&Consultas" tab, and may keep the whole set as a
// named query. On acceptance the dialog appends the WHERE and ORDER BY tail
// (built by TQbeTexto) to the caller's statement and hands back the filter
// values; every typed condition goes back into its field entry.
//
// Acceptance: "Aceptar" (either tab) and Enter close with OK only when the
// checks pass: with gBoRestringe set, a grid whose conditions produce no
// condition text at all (placeholders, blanks, rejected texts) shows
// "Query Restringido a Filtrar Siempre" and stays open; otherwise, while
// gBoPregTodo holds, such a grid asks "Consulta Todos los Registros ?" and No
// keeps it open. "Aceptar" clears gBoPregTodo first when a "Realizar Filtros"
// box or a status box is ticked; Enter does not.
//
// Saved queries: one INI file per query, named <name>.zqb, in the folder
// "c:\Ostrak\Consultas\" followed by the owner's class name (through the
// path mapper): section "SQL" (key: the row's field name, value: its
// condition on one line) and section "ORDER" (key: the position from 0,
// value: the sort item). Saving rewrites only the keys it writes. A new query
// takes the first name SQLnnn whose file does not exist and that the list
// does not show. Renaming refuses empty names, path separators, ".." and a
// name already used, raising EInOutError (shown to the user by the
// application's handler), as it does when the file system refuses the move.
//
// A date format handed to FboGn_LlamarQBE that differs from the process-wide
// short date format replaces it and stops the application from refreshing its
// format settings (UpdateFormatSettings := false).

#include <QString>

#include <array>
#include <cstdint>

#include "data/Gn_globa.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
class QToolButton;
class QGroupBox;
class TZsCmbCodigo;
class TZsFecha;

// Contract filter values, rows 1 to 20 of SGAdicContr, in row order.
using TFiltroContrato = std::array<QString, 20>;
// Employee filter values, rows 1 to 9 of SGAdicEmple, in row order.
using TFiltroEmpleado = std::array<QString, 9>;

class TZQBE : public TForm {
    Q_OBJECT
public:
    explicit TZQBE(TComponent* AOwner);
    ~TZQBE() override;

    // The button's entry: all 9 employee values.
    bool FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, bool pBoPermiteFiltros, QString& pStTabla,
                         bool& pBoFiltroContr, bool& pBoFiltroEmple, QString& pStCodCarg, QString& pStCodCcos,
                         QString& pStCodCenp, QString& pStCodArea, QString& pStCodGpro, QString& pStCodTnom,
                         QString& pStTipCont, QString& pStTipSala, QString& pStForPago, QString& pStCodArbo,
                         QString& pStIdeArbo, QString& pStCodNiv1, QString& pStCodNiv2, QString& pStCodNiv3,
                         QString& pStCodNiv4, QString& pStCodNiv5, QString& pStCodNiv6, QString& pStCodNiv7,
                         QString& pStRmtNive, QString& pStFecCont, QString& pStNomEmpl, QString& pStApeEmpl,
                         QString& pStTipDocu, QString& pStCodInte, QString& pStSexEmpl, QString& pStNaciona,
                         QString& pStFecNaci, QString& pStEstCivi, QString& pStRelEmpl, QString& pStIndicador,
                         int pInMaxIndicador, TListaCampos& pLista, std::int16_t pSmCantCampos,
                         std::int16_t pSmWhere, QString& pStSQL, bool pBoRestringe, bool pBoPregTodo,
                         const QString& pStFormatoFecha);
    // The same with the filter values as arrays; the employee array may carry
    // only its first 8 values (the overload that stops at "Estado Civil").
    bool FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, bool pBoPermiteFiltros, QString& pStTabla,
                         bool& pBoFiltroContr, bool& pBoFiltroEmple, TFiltroContrato& pContrato,
                         TFiltroEmpleado& pEmpleado, QString& pStIndicador, int pInMaxIndicador,
                         TListaCampos& pLista, std::int16_t pSmCantCampos, std::int16_t pSmWhere,
                         QString& pStSQL, bool pBoRestringe, bool pBoPregTodo,
                         const QString& pStFormatoFecha);

    bool ejecutarQBE(TListaCampos& nombres1, std::int16_t CantCampos, std::int16_t clauswhere, QString& SQL);
    void AsignarSQL(TListaCampos& nombres1, std::int16_t clauswhere, QString& SQL, int CantCampos);
    QString FormatoFechaQBE() const { return FStFormatoFecha; }
    QString FormatoSesion() const { return FStFormatoSesion; }
    QString Tabla() const { return gStTabla; }
    void SetupConsultas();
    void VisualizaConsulta(const QString& Consulta);
    void GuardarExpresion(const QString& Consulta);
    void GuardarOrdenamiento(const QString& Consulta);
    bool BorraConsulta(const QString& Consulta);
    static bool TieneCamposContratos(const TListaCampos& Lista);
    void UbicarCampoGrid(const QString& Texto);
    QTableWidget* GetGrilla() const;
    void limpiarGrilla();
    void limpiarLb();
    void LimpiarConsulta();
    void AsignarFiltroAdicional();
    void FormatoFechaSesion();
    void ConfigurarSQL(QString& S) const;
    // The screen's own columns (its dataset's field names), set by the caller
    // before the dialog runs; with the offered fields they are the names a
    // typed condition may use.
    QStringList ColumnasPantalla;
    // Folder of this screen's saved queries ("c:\Ostrak\Consultas\<class>").
    QString CarpetaConsultas() const;
    int Consultas() const { return FConsultas; }

    // Grid cells as the form addresses them: row 0 is the header row, row r
    // (from 1) the r-th line.
    static QString Cells(QTableWidget* grid, int col, int row);
    static void SetCells(QTableWidget* grid, int col, int row, const QString& text);
    // Makes (col, row) the grid's current cell, as a click would.
    void SeleccionarCelda(QTableWidget* grid, int col, int row);

    // Handlers.
    void FormShow(TComponent* Sender);
    void FormKeyPress(TComponent* Sender, QChar& Key);
    void SpdBttnAceptarClick(TComponent* Sender);
    void SpdBttnCancelarClick(TComponent* Sender);
    void SpdBttnLimpiarClick(TComponent* Sender);
    void SpdBtnCriterioClick(TComponent* Sender);
    void RdGrpOrdenClick(TComponent* Sender);
    void SpbArribaClick(TComponent* Sender);
    void SpbAbajoClick(TComponent* Sender);
    void SpdBttnBorradoClick(TComponent* Sender);
    void StringGrid1DblClick(QTableWidget* grid);
    void ZsCmbCodigo1Change(TComponent* Sender);
    // Operator pop-up item 0-13.
    void PruebaToken1Click(int index);
    // "Formato Fecha" item with this caption.
    void SetupFechaQBEClick(const QString& caption);
    void ZsFchQBEClick(TComponent* Sender);
    void Edit1Change(TComponent* Sender);
    void CBAdicContrClick(TComponent* Sender);
    void CBAdicEmpleClick(TComponent* Sender);
    void LstVwConsultaClick(TComponent* Sender);
    // The caption of item was edited to S.
    void LstVwConsultaEdited(QListWidgetItem* item, const QString& S);
    void SpdBttnNuevaClick(TComponent* Sender);
    void SpdBttnAnteriorClick(bool siguiente);
    void SpdBttnBorraConsultaClick(TComponent* Sender);
    void Renombrar1Click(TComponent* Sender);

    bool CloseQuery() override;

    // The widgets, for the screen's code and for tests that drive the dialog.
    QTabWidget* PageControl() const { return m_pages; }
    QTableWidget* StringGrid1() const { return m_grid; }
    QTableWidget* SGAdicContr() const { return m_gridContr; }
    QTableWidget* SGAdicEmple() const { return m_gridEmple; }
    QLineEdit* Edit1() const { return m_edit1; }
    TZsCmbCodigo* ZsCmbCodigo1() const { return m_combo; }
    TZsFecha* ZsFchQBE() const { return m_fecha; }
    QListWidget* ListBoxO() const { return m_listBoxO; }
    QRadioButton* RdAsc() const { return m_rdAsc; }
    QRadioButton* RdDesc() const { return m_rdDesc; }
    QListWidget* LstVwConsulta() const { return m_lstConsulta; }
    QPushButton* BtnAceptar() const { return m_btnAceptar; }
    QPushButton* BtnCancelar() const { return m_btnCancelar; }
    QPushButton* BtnOrdenar() const { return m_btnOrdenar; }
    QPushButton* BtnLimpiar() const { return m_btnLimpiar; }
    QPushButton* BtnAceptar2() const { return m_btnAceptar2; }
    QCheckBox* CBAdicContr() const { return m_cbContr; }
    QCheckBox* CBAdicEmple() const { return m_cbEmple; }
    // Status boxes A, I, P, J, B, R.
    QCheckBox* CBIndActi(int index) const { return m_cbIndi[std::size_t(index)]; }
    QGroupBox* GBIndi() const { return m_gbIndi; }
    QMenu* PppMnExpresiones() const { return m_menuExpr; }
    QLabel* LblNada() const { return m_lblNada; }
    bool TabConsultasVisible() const;
    bool TabContratosVisible() const;
    bool TabBiodataVisible() const;

protected:
    // Enter anywhere in the dialog (key preview).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construirGeneral(QWidget* page);
    void construirConsultas(QWidget* page);
    void aceptar(bool desdeBoton);
    bool aceptacionPermitida();
    QString rutaConsulta(const QString& nombre) const;
    QListWidgetItem* itemEnfocado() const;
    void marcarItems(QListWidgetItem* mostrado);
    void habilitarFiltro(QTableWidget* grid, bool on);
    void leerFiltros();
    void ajustarEdicion(QTableWidget* grid);

    QString FStFormatoFecha;
    QString FStFormatoSesion;
    QString FNameOwner;
    std::uint16_t FConsultas = 0;
    bool FBoNmContr = false;
    bool FBoBiEmple = false;
    bool gBoPermiteFiltros = false;
    bool gBoFiltroAdicionalContr = false;
    bool gBoFiltroAdicionalEmple = false;
    QString gStValorIndicador;
    QString gStTabla;
    TFiltroContrato m_contr;
    TFiltroEmpleado m_emple;
    bool m_aceptacionRevisada = false;
    bool m_renombrando = false;

    QTabWidget* m_pages = nullptr;
    QWidget* m_tabGeneral = nullptr;
    QWidget* m_tabConsultas = nullptr;
    QTableWidget* m_grid = nullptr;
    QTableWidget* m_gridContr = nullptr;
    QTableWidget* m_gridEmple = nullptr;
    QLineEdit* m_edit1 = nullptr;
    TZsCmbCodigo* m_combo = nullptr;
    TZsFecha* m_fecha = nullptr;
    QListWidget* m_listBoxO = nullptr;
    QRadioButton* m_rdAsc = nullptr;
    QRadioButton* m_rdDesc = nullptr;
    QListWidget* m_lstConsulta = nullptr;
    QPushButton* m_btnAceptar = nullptr;
    QPushButton* m_btnCancelar = nullptr;
    QPushButton* m_btnOrdenar = nullptr;
    QPushButton* m_btnLimpiar = nullptr;
    QPushButton* m_btnAceptar2 = nullptr;
    QPushButton* m_btnCancelar2 = nullptr;
    QCheckBox* m_cbContr = nullptr;
    QCheckBox* m_cbEmple = nullptr;
    std::array<QCheckBox*, 6> m_cbIndi{};
    QGroupBox* m_gbIndi = nullptr;
    QTabWidget* m_pcFiltros = nullptr;
    QWidget* m_tsContratos = nullptr;
    QWidget* m_tbsEmpleado = nullptr;
    QMenu* m_menuExpr = nullptr;
    QMenu* m_menuConsultas = nullptr;
    QLabel* m_lblNada = nullptr;
};

// The dialog in use, set by the query button before the call.
extern TZQBE* ZQBE;
// The query must always carry a condition.
extern bool gBoRestringe;
// Ask before an unfiltered query.
extern bool gBoPregTodo;
