#pragma once
// TDBGrid: a grid of the records of a data source, one row a record and one
// column a TColumn (a field with its title, width and colour). Without
// columns of its own the grid shows one column per visible field and makes
// them again whenever the dataset opens or changes its fields; once a column
// is added by code the columns are the grid's own (State csCustomized).
//
// Coordinates are the platform's: X and Y of mouse events are in the grid
// widget; MouseCoord gives the grid cell, where row 0 is the title row (with
// dgTitles), column 0 the indicator (with dgIndicator), and data rows count
// from 1 at the top visible record.
//
// Painting: every data cell goes through DrawColumnCell with the canvas set
// up (the column's colour and font, or the highlight colours for the
// selected cell and selected rows). With DefaultDrawing the grid first paints
// the cell itself (DefaultDrawColumnCell); DrawColumnCell then fires
// OnDrawColumnCell. While a cell paints, the fields of the dataset read the
// painted record and DrawingRecNo gives its record number; the dataset
// itself does not move.
//
// Mouse: MouseDown and MouseMove are virtual and run for the title row and
// the data cells alike, with the exact button and modifiers. A press on a
// data cell makes its record current; a right press on a data cell pops up
// PopupMenu. With dgMultiSelect, Ctrl+click toggles the record in
// SelectedRows (bookmarks in record order) and a plain click clears them.
//
// Keys: OnKeyDown gets the key as a virtual-key code by reference (setting it
// to 0 swallows it), then OnKeyPress the typed character by reference (a null
// character swallows it); the grid's own handling (moving, editing) follows.
// With dgEditing a cell of a field that can change is edited in place; a
// column with ButtonStyle cbsEllipsis shows a "..." button in its editor that
// fires OnEditButtonClick.
//
// Scroll runs (virtual) whenever the dataset moves to another record.

#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/GridTypes.h"
#include "platform/ui/MouseEvents.h"

class QTableView;
class TDataSetModel;
class TDBGrid;
class TPopupMenu;

enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
inline constexpr TColumnButtonStyle cbsAuto = TColumnButtonStyle::cbsAuto;
inline constexpr TColumnButtonStyle cbsEllipsis = TColumnButtonStyle::cbsEllipsis;
inline constexpr TColumnButtonStyle cbsNone = TColumnButtonStyle::cbsNone;

class TColumnTitle {
public:
    explicit TColumnTitle(std::function<void()> changed);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TFont* Font() const { return m_font.get(); }

private:
    friend class TColumn;
    QString m_caption;
    std::unique_ptr<TFont> m_font;
    std::function<void()> m_changed;
};

class TColumn {
public:
    explicit TColumn(TDBGrid* grid);
    ~TColumn();
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    TDBGrid* Grid() const { return m_grid; }
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    // The field of the grid's dataset, or null.
    TField* Field() const;
    TColumnTitle* Title() const { return m_title.get(); }
    // The title text: the caption set, else the field's DisplayLabel.
    QString TitleText() const;
    int Width() const { return m_width; }
    void SetWidth(int width);
    // clWindow unless set.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFont* Font() const { return m_font.get(); }
    TColumnButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TColumnButtonStyle style) { m_buttonStyle = style; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    int Index() const;

private:
    friend class TDBGridColumns;
    void Changed();
    TDBGrid* m_grid;
    QString m_fieldName;
    std::unique_ptr<TColumnTitle> m_title;
    std::unique_ptr<TFont> m_font;
    int m_width = 64;
    TColor m_color = clWindow;
    TColumnButtonStyle m_buttonStyle = cbsAuto;
    bool m_readOnly = false;
    bool m_visible = true;
};

enum class TDBGridColumnsState { csDefault, csCustomized };

class TDBGridColumns {
public:
    explicit TDBGridColumns(TDBGrid* grid) : m_grid(grid) {}
    ~TDBGridColumns();
    int Count() const { return int(m_items.size()); }
    TColumn* Items(int index) const;
    TColumn* operator[](int index) const { return Items(index); }
    // A new column at the end; the columns become the grid's own.
    TColumn* Add();
    void Delete(int index);
    void Clear();
    TDBGridColumnsState State() const { return m_state; }
    // csDefault makes the columns from the fields again.
    void SetState(TDBGridColumnsState state);
    // Makes one column per visible field (used in csDefault).
    void RebuildColumns();

private:
    friend class TDBGrid;
    TDBGrid* m_grid;
    QList<TColumn*> m_items;
    TDBGridColumnsState m_state = TDBGridColumnsState::csDefault;
};

enum class TDBGridOption {
    dgEditing,
    dgAlwaysShowEditor,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgMultiSelect
};
using TDBGridOptions = TFlagSet<TDBGridOption>;
inline constexpr TDBGridOption dgEditing = TDBGridOption::dgEditing;
inline constexpr TDBGridOption dgAlwaysShowEditor = TDBGridOption::dgAlwaysShowEditor;
inline constexpr TDBGridOption dgTitles = TDBGridOption::dgTitles;
inline constexpr TDBGridOption dgIndicator = TDBGridOption::dgIndicator;
inline constexpr TDBGridOption dgColumnResize = TDBGridOption::dgColumnResize;
inline constexpr TDBGridOption dgColLines = TDBGridOption::dgColLines;
inline constexpr TDBGridOption dgRowLines = TDBGridOption::dgRowLines;
inline constexpr TDBGridOption dgTabs = TDBGridOption::dgTabs;
inline constexpr TDBGridOption dgRowSelect = TDBGridOption::dgRowSelect;
inline constexpr TDBGridOption dgAlwaysShowSelection = TDBGridOption::dgAlwaysShowSelection;
inline constexpr TDBGridOption dgConfirmDelete = TDBGridOption::dgConfirmDelete;
inline constexpr TDBGridOption dgCancelOnExit = TDBGridOption::dgCancelOnExit;
inline constexpr TDBGridOption dgMultiSelect = TDBGridOption::dgMultiSelect;


struct TGridCoord {
    int X = -1;
    int Y = -1;
    bool operator==(const TGridCoord&) const = default;
};

// The records chosen with dgMultiSelect, as bookmarks in record order.
class TBookmarkList {
public:
    explicit TBookmarkList(TDBGrid* grid) : m_grid(grid) {}
    int Count() const { return int(m_items.size()); }
    TBookmark Items(int index) const { return m_items.value(index); }
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool selected);
    bool Find(const TBookmark& bookmark) const;
    void Clear();
    // Deletes every chosen record from the dataset.
    void Delete();

private:
    friend class TDBGrid;
    TDBGrid* m_grid;
    QList<TBookmark> m_items;
};

using TMouseMoveEvent = std::function<void(TComponent* Sender, TShiftState Shift, int X, int Y)>;
using TDrawColumnCellEvent = std::function<void(TComponent* Sender, const TRect& Rect, int DataCol,
                                                TColumn* Column, TGridDrawState State)>;


class TDBGrid : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(bool DefaultDrawing READ DefaultDrawing WRITE SetDefaultDrawing)
    Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE SetSelectedIndex)
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDBGridColumns* Columns() const { return m_columns.get(); }
    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool TabStop() const;
    void SetTabStop(bool tabStop);
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool on) { m_defaultDrawing = on; }
    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    TFont* Font() const { return m_font.get(); }
    TFont* TitleFont() const { return m_titleFont.get(); }
    // The grid's colour, behind the cells; clWindow.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);

    // Index of the current column in Columns, and its field.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    TField* SelectedField() const;
    void SetSelectedField(TField* field);
    TBookmarkList* SelectedRows() const { return m_selected.get(); }

    TGridCoord MouseCoord(int X, int Y) const;
    // The box of a grid cell (coordinates as MouseCoord's) in the grid.
    TRect CellRect(int ACol, int ARow) const;
    int RowHeight() const;
    // The number of data rows that fit.
    int VisibleRowCount() const;
    // While a cell paints: the painted record's number; else 0.
    int DrawingRecNo() const { return m_drawingRecNo; }
    // While a cell paints: true on the current record's row.
    bool DrawingCurrent() const { return m_drawingCurrent; }
    // The canvas of the cell being painted (null outside painting).
    TCanvas* Canvas() const { return m_canvas; }
    // Repaints every cell and the titles.
    void Invalidate();
    void Refresh() { Invalidate(); }

    QTableView* View() const;
    TDataSetModel* Model() const { return m_model; }

    // Paints the cell with the canvas's brush and font: fills it and writes
    // the field's DisplayText.
    void DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State);

    TNotifyEvent OnDblClick;
    TNotifyEvent OnEditButtonClick;
    TNotifyEvent OnColEnter;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TDrawColumnCellEvent OnDrawColumnCell;
    std::function<void(TColumn* Column)> OnTitleClick;

    // Hooks the pieces of the widget call; virtual so that descendants take
    // them over as on the platform.
    virtual void DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void KeyDown(TWordKey& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);
    // The grid adds records from the keyboard only when it edits (dgEditing,
    // not ReadOnly), its data source edits automatically and its dataset is
    // open and can change: Insert inserts a record, Down on the last row and
    // Tab from the last column of the last row (with dgTabs) append one.
    // Runs after OnKeyDown, so a handler that swallows the key stops it.
    bool CanAddRecords() const;
    // The key's record added (true), or nothing to do for it (false).
    bool GridAddsRecord(TWordKey Key);
    virtual void DblClick();
    virtual void EditButtonClick();

protected:
    // The dataset moved by distance records (0 when unknown).
    virtual void Scroll(int Distance);
    void Notification(TComponent* component, TOperation operation) override;

private:
    class GridView;
    class GridModel;
    class GridDelegate;
    friend class TColumn;
    friend class TDBGridColumns;
    friend class TBookmarkList;

    void ColumnsChanged();
    void TitlesChanged();
    void DataReset();
    void CurrentRowFollows(int row);
    void ApplyOptions();
    void PaintCell(QPainter* painter, const QRect& rect, int row, int column, bool focused);
    TDataSet* DataSet() const;
    void DeleteWithConfirmation();
    void MoveToRow(int row);

    TDBGrid* m_self = nullptr;
    TDataSetModel* m_model = nullptr;
    GridModel* m_gridModel = nullptr;
    std::unique_ptr<TDBGridColumns> m_columns;
    std::unique_ptr<TBookmarkList> m_selected;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TFont> m_titleFont;
    TDBGridOptions m_options;
    TPopupMenu* m_popupMenu = nullptr;
    TColor m_color = clWindow;
    bool m_readOnly = false;
    bool m_defaultDrawing = true;
    bool m_following = false;
    int m_drawingRecNo = 0;
    bool m_drawingCurrent = false;
    int m_lastRow = -1;
    int m_selectedCol = 0;
    TCanvas* m_canvas = nullptr;
};
