#pragma once

#include "platform/httptransfer.h"

class QNetworkAccessManager;

// HTTP transfers on Qt Network. All of them share the manager, which must outlive them.
HttpTransferFactory networkTransferFactory(QNetworkAccessManager* manager);
