#pragma once

#include "romfstransport.h"

struct libusb_context;
struct libusb_device_handle;

// The cartridge on USB: 6-byte requests on the bulk OUT endpoint, 14-byte acknowledgements and
// 64-byte data packets on the bulk IN endpoint, all synchronous.
class UsbTransport : public RomfsTransport
{
    Q_OBJECT
public:
    // How long the host waits for one transfer, and how often it clears a stalled endpoint and
    // tries again. The packets themselves are in cartridgeprotocol.h.
    static constexpr unsigned int TimeoutMs = 5000;
    static constexpr int AttemptsPerTransfer = 50;

    explicit UsbTransport(QObject *parent = nullptr);
    ~UsbTransport() override;

    bool connectDevice(QString *error = nullptr) override;
    void disconnectDevice() override;
    bool sendCommand(quint16 command, ack_header *reply, QString *error = nullptr) override;
    bool eraseSector(quint32 offset, QString *error = nullptr) override;
    bool writeSector(quint32 offset, const quint8 *data, QString *error = nullptr) override;
    bool readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error = nullptr) override;
    QString cartridgeName() const override { return QStringLiteral("USB cartridge"); }

    // What the user reads when the interface cannot be claimed (STATUS: libusb's answer).
    static QString claimFailureText(int status);

private:
    int bulkTransfer(unsigned char endpoint, unsigned char *data, int length, int *transferred,
                     unsigned int timeoutMs);
    bool ensureConnected(QString *error);

    // One whole packet each way. On failure *status is the libusb status, or 0 when the transfer
    // succeeded with the wrong byte count.
    bool sendRequest(quint16 command, quint32 argument, int *status);
    bool sendPacket(const quint8 *data, int length, int *status);
    bool receivePacket(void *data, int length, int *status);

    libusb_context *m_context = nullptr;
    libusb_device_handle *m_handle = nullptr;
    bool m_interfaceClaimed = false;
};
