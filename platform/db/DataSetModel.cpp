/*
 * Turns data link events into Qt model signals and answers the view's cell queries from the
 * dataset. Structural events end in Reset, which rebuilds the column list from the visible fields;
 * a scroll only compares the current row with the last one announced. Reading another row goes
 * through a temporary peek, while setData moves the dataset itself, gets it into edit through the
 * link and then writes the field. Model rows count from 0 and RecNo from 1, so conversions add or
 * subtract one.
 */
#include "platform/db/DataSetModel.h"

// DataSetScrolled is overridden because the base version forwards to DataSetChanged, which would
// reset the model on every move. EditingChanged needs a full Reset since starting or ending an
// insert changes rowCount by one.
class TDataSetModel::Link : public TDataLink {
public:
    explicit Link(TDataSetModel* model) : m_model(model) {}

protected:
    void ActiveChanged() override { m_model->Reset(); }
    void DataSetChanged() override { m_model->Reset(); }
    void LayoutChanged() override { m_model->Reset(); }
    void DataSetScrolled(int) override { m_model->Scrolled(); }
    void EditingChanged() override { m_model->Reset(); }
    void RecordChanged(TField*) override { m_model->RowChanged(m_model->CurrentRow()); }

private:
    TDataSetModel* m_model;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<Link>(this))
{
}

TDataSetModel::~TDataSetModel()
{
    // Detaching an active link calls back into Reset, so it happens here while m_columns still
    // exists.
    m_link->SetDataSource(nullptr);
}

TDataSource* TDataSetModel::DataSource() const
{
    return m_link->DataSource();
}

void TDataSetModel::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    // The link reports only a change of its active flag, so swapping one open source for another
    // needs this explicit Reset to replace the old columns.
    Reset();
}

void TDataSetModel::Reset()
{
    beginResetModel();
    m_columns.clear();
    if (m_link->Active())
        for (TField* f : m_link->DataSet()->Fields().List())
            if (f->Visible())
                m_columns << f;
    endResetModel();
    // Runs after endResetModel so that a currentRowChanged handler already sees the new row count.
    Scrolled();
}

void TDataSetModel::Scrolled()
{
    const int row = CurrentRow();
    if (row != m_lastCurrent) {
        m_lastCurrent = row;
        emit currentRowChanged(row);
    }
}

void TDataSetModel::RowChanged(int row)
{
    if (row >= 0 && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

TField* TDataSetModel::ColumnField(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : nullptr;
}

int TDataSetModel::CurrentRow() const
{
    if (!m_link->Active())
        return -1;
    TDataSet* ds = m_link->DataSet();
    // With 5 records an insert sits at row 5, the extra row rowCount adds; when not inserting,
    // RecNo 3 gives row 2.
    if (ds->State() == dsInsert)
        return ds->RecordCount();
    return ds->RecNo() - 1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_link->Active())
        return 0;
    TDataSet* ds = m_link->DataSet();
    return ds->RecordCount() + (ds->State() == dsInsert ? 1 : 0);
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    TField* field = ColumnField(index.column());
    if (!field || !m_link->Active() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        switch (field->Alignment()) {
            case taRightJustify:
                return int(Qt::AlignRight | Qt::AlignVCenter);
            case taCenter:
                return int(Qt::AlignCenter);
            default:
                return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    TDataSet* ds = m_link->DataSet();
    auto text = [&] { return role == Qt::DisplayRole ? field->DisplayText() : field->Text(); };
    try {
        const bool editingThisRow =
            (ds->State() == dsEdit || ds->State() == dsInsert) && index.row() == CurrentRow();
        // The row being edited is read straight from the field, without a peek, so pending input
        // shows.
        if (editingThisRow)
            return text();
        if (index.row() >= ds->RecordCount())
            return QVariant();
        // The text is built before peek goes out of scope, so it belongs to the peeked record.
        TDataSet::TRecordPeek peek(ds, index.row());
        return text();
    } catch (const Exception&) {
        // An exception must not escape into Qt's painting code; the cell shows empty instead.
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        TField* field = ColumnField(section);
        return field ? QVariant(field->DisplayLabel()) : QVariant();
    }
    return section + 1;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    TField* field = ColumnField(index.column());
    if (field && !field->ReadOnly() && field->FieldKind() == fkData && m_link->Active() &&
        m_link->DataSet()->CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TField* field = ColumnField(index.column());
    if (role != Qt::EditRole || !field || !m_link->Active())
        return false;
    TDataSet* ds = m_link->DataSet();
    m_lastError.clear();
    try {
        if (index.row() != CurrentRow()) {
            if (index.row() >= ds->RecordCount())
                return false;
            ds->SetRecNo(index.row() + 1);
        }
        if (ds->State() != dsEdit && ds->State() != dsInsert && !m_link->Edit()) {
            m_lastError = QStringLiteral("Dataset not in edit or insert mode");
            return false;
        }
        field->SetText(value.toString());
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
        m_lastError = e.Message();
        return false;
    }
    RowChanged(CurrentRow());
    return true;
}
