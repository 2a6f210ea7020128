#pragma once

// The cut history of the dealer database and the stored queries the history
// reports run over it and over the received purchase orders.

#include "core/db/QueryDef.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace plankora::schema {

// The six history queries, in the order the start-up brings them up to date.
QStringList historyQueryNames();

// The SQL of one of the history queries (the inner queries they build on
// included), or an empty text for any other name. Each takes the parameters
// Accumulate, StartDate and EndDate.
QString GetUpgradedQuerySQL(const QString& queryName);

// True when one of the query's result columns has exactly that name (letter
// case counts); false when none has or the columns cannot be read.
bool QueryHasField(db::QueryDef& query, const QString& fieldName);

// Sets the parameters of a history query: the period from the start of the
// first day to the end of the last, both bound as dates (never as text in a
// workstation's date form), and the accumulation code "d", "m", "q" or
// "yyyy" (any other code groups by year).
void setHistoryPeriod(db::QueryDef& query, const QDate& startDate, const QDate& endDate, const QString& accumulate);

}  // namespace plankora::schema
