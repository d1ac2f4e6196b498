#pragma once
// TDataSetModel: a Qt table model over a dataset, for grids. Rows are the
// records of the dataset's view (plus the record being inserted, shown as the
// last row while the dataset is in Insert), columns its visible fields in
// order. DisplayRole gives each field's DisplayText, EditRole its Text,
// TextAlignmentRole its Alignment, and the horizontal header the
// DisplayLabel. Reading a row never moves the dataset or fires its events.
//
// setData on EditRole moves the dataset to that row, puts it into edit (as a
// data-aware control does, through the data source's AutoEdit) and assigns
// the text through the field's SetText; it returns false, keeping the
// message in LastError, when the dataset or field refuses. The record stays
// in edit until the dataset posts (moving to another row posts it).
//
// The model listens through a data link: opening, closing, posting,
// scrolling and filtering reset or refresh it, so views stay in step.

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"

#include <QAbstractTableModel>

#include <memory>

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The field shown in a column, or null.
    TField* ColumnField(int column) const;
    // The row of the dataset's current record, or -1.
    int CurrentRow() const;
    QString LastError() const { return m_lastError; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The dataset moved to another record.
    void currentRowChanged(int row);

private:
    class Link;
    friend class Link;
    void Reset();
    void RowChanged(int row);
    void Scrolled();

    std::unique_ptr<Link> m_link;
    QList<TField*> m_columns;
    QString m_lastError;
    int m_lastCurrent = -1;
};
