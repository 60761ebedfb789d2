/*
 * Drives the cartridge over libusb with synchronous bulk transfers. connectDevice opens a libusb
 * context, opens the device by vendor and product ID, and claims the interface. disconnectDevice
 * undoes these steps in reverse, and the three members m_context, m_handle and m_interfaceClaimed
 * record how far setup got. Every device operation first calls ensureConnected, so the first
 * operation opens the link. Requests go out through sendRequest, sendPacket and bulkTransfer.
 * Acknowledgements and data come back through receivePacket, which accepts only a packet of
 * exactly the asked length.
 */
#include "usbtransport.h"

#include "volumetexts.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstring>

UsbTransport::UsbTransport(QObject *parent)
    : RomfsTransport(parent)
{
}

UsbTransport::~UsbTransport()
{
    // Releases the interface and closes the handle and context even when the owner never called
    // disconnectDevice.
    disconnectDevice();
}

bool UsbTransport::connectDevice(QString *error)
{
    // A live context only exists after a full successful connect, because every failure path below
    // resets it to null.
    if (m_context)
        return true;

    const int result = libusb_init(&m_context);
    if (result < 0) {
        // The pointer is reset so that a later call starts over and disconnectDevice does not exit
        // a context that never came up.
        m_context = nullptr;
        return failLink(DeviceText::tr("libusb_init failed (%1)").arg(result), error);
    }
    libusb_set_option(m_context, LIBUSB_OPTION_LOG_LEVEL, 3);

    // Returns null when no device matches the IDs or it cannot be opened; the context is then torn
    // down again.
    m_handle = libusb_open_device_with_vid_pid(m_context, USB_VENDOR_ID, USB_PRODUCT_ID);
    if (!m_handle) {
        libusb_exit(m_context);
        m_context = nullptr;
        return failLink(DeviceText::tr("Cannot open Zephrin USB device"), error);
    }

    // A return of 1 means a kernel driver holds the interface; detaching it lets the claim below
    // go through. The detach result is not checked, so the claim decides.
    if (libusb_kernel_driver_active(m_handle, USB_INTERFACE) == 1)
        libusb_detach_kernel_driver(m_handle, USB_INTERFACE);

    const int claim = libusb_claim_interface(m_handle, USB_INTERFACE);
    // On a failed claim the handle and context are closed in reverse order of opening, and both
    // are left null for a fresh retry.
    if (claim != LIBUSB_SUCCESS) {
        libusb_close(m_handle);
        m_handle = nullptr;
        libusb_exit(m_context);
        m_context = nullptr;
        return failLink(claimFailureText(claim), error);
    }
    // Tells disconnectDevice to release the interface before closing the handle.
    m_interfaceClaimed = true;
    return true;
}

QString UsbTransport::claimFailureText(int status)
{
    // Another program (a proxy, a second window) holds the interface.
    if (status == LIBUSB_ERROR_BUSY)
        return DeviceText::tr("The cartridge is in use by another program.");
    // Any other status, such as a libusb error code, is shown by its number.
    return DeviceText::tr("Cannot claim USB interface (%1)").arg(status);
}

// Calling this again does nothing, since each pointer and the flag are cleared after use.
void UsbTransport::disconnectDevice()
{
    if (m_handle) {
        if (m_interfaceClaimed) {
            libusb_release_interface(m_handle, USB_INTERFACE);
            m_interfaceClaimed = false;
        }
        libusb_close(m_handle);
        m_handle = nullptr;
    }
    if (m_context) {
        libusb_exit(m_context);
        m_context = nullptr;
    }
}

int UsbTransport::bulkTransfer(unsigned char endpoint, unsigned char *data, int length, int *transferred,
                               unsigned int timeoutMs)
{
    // Without a handle no libusb call is made.
    if (!m_handle)
        return LIBUSB_ERROR_NO_DEVICE;

    // A halted endpoint is cleared and the transfer tried again at once, up to the attempt limit.
    int status = LIBUSB_ERROR_PIPE;
    for (int attempt = 0; attempt < AttemptsPerTransfer; ++attempt) {
        status = libusb_bulk_transfer(m_handle, endpoint, data, length, transferred, timeoutMs);
        if (status != LIBUSB_ERROR_PIPE)
            return status;
        libusb_clear_halt(m_handle, endpoint);
    }
    // After AttemptsPerTransfer stalls in a row (50), the last LIBUSB_ERROR_PIPE is returned.
    return status;
}

bool UsbTransport::ensureConnected(QString *error)
{
    if (m_handle)
        return true;
    // Opens the link lazily, so the caller need not call connectDevice first.
    return connectDevice(error);
}

bool UsbTransport::sendPacket(const quint8 *data, int length, int *status)
{
    int transferred = 0;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    *status = bulkTransfer(USB_ENDPOINT_OUT, const_cast<quint8 *>(data), length, &transferred, TimeoutMs);
    if (*status != LIBUSB_SUCCESS)
        return false;
    // A short write, such as 4 of 6 bytes, counts as failure.
    if (transferred != length) {
        *status = 0;
        return false;
    }
    return true;
}

bool UsbTransport::receivePacket(void *data, int length, int *status)
{
    int transferred = 0;
    *status = bulkTransfer(USB_ENDPOINT_IN, static_cast<unsigned char *>(data), length, &transferred, TimeoutMs);
    if (*status != LIBUSB_SUCCESS)
        return false;
    // A packet shorter than LENGTH is refused too, so callers never read a partly filled buffer.
    if (transferred != length) {
        *status = 0;
        return false;
    }
    return true;
}

bool UsbTransport::sendRequest(quint16 command, quint32 argument, int *status)
{
    // The buffer starts zeroed; the command is put little-endian in bytes 0–1 and the argument in
    // bytes 2–5. For example, command 0x0102 with argument 0x1000 gives 02 01 00 10 00 00.
    std::array<quint8, USB_REQUEST_SIZE> request{};
    wire::put_le16(request.data(), command);
    wire::put_le32(request.data() + 2, argument);
    return sendPacket(request.data(), int(request.size()), status);
}

bool UsbTransport::sendCommand(quint16 command, ack_header *reply, QString *error)
{
    if (!ensureConnected(error))
        return false;

    ack_header scratch{};
    // A null REPLY is allowed; the acknowledgement then lands in a local and is only checked.
    ack_header *ack = reply ? reply : &scratch;
    int status = 0;
    // The argument is always 0 for a plain command.
    if (!sendRequest(command, 0, &status))
        return failLink(DeviceText::tr("USB command write failed (%1)").arg(status), error);
    if (!receivePacket(ack, int(USB_ACK_SIZE), &status))
        return failLink(DeviceText::tr("USB command read failed (%1)").arg(status), error);
    if (ack->type != ACK_OK)
        return fail(DeviceText::tr("Device reported error (0x%1)").arg(ack->type, 0, 16), error);
    return true;
}

bool UsbTransport::eraseSector(quint32 offset, QString *error)
{
    if (!ensureConnected(error))
        return false;

    // An erase is one request carrying the offset, answered by one acknowledgement.
    ack_header ack{};
    int status = 0;
    if (!sendRequest(CMD_FLASH_ERASE, offset, &status))
        return failLink(DeviceText::tr("Flash erase request failed (%1)").arg(status), error);
    if (!receivePacket(&ack, int(USB_ACK_SIZE), &status))
        return failLink(DeviceText::tr("Flash erase reply failed (%1)").arg(status), error);
    if (ack.type != ACK_OK)
        return fail(DeviceText::tr("Flash erase returned error"), error);
    return true;
}

bool UsbTransport::writeSector(quint32 offset, const quint8 *data, QString *error)
{
    if (!ensureConnected(error))
        return false;

    ack_header ack{};
    int status = 0;
    if (!sendRequest(CMD_FLASH_WRITE, offset, &status))
        return failLink(DeviceText::tr("Flash write header failed (%1)").arg(status), error);
    if (!receivePacket(&ack, int(USB_ACK_SIZE), &status))
        return failLink(DeviceText::tr("Flash write ack failed (%1)").arg(status), error);
    if (ack.type != ACK_OK)
        return fail(DeviceText::tr("Flash write rejected"), error);

    // DATA must hold USB_CHUNKS_PER_SECTOR × USB_PACKET_SIZE bytes. Each chunk is acknowledged
    // before the next goes out.
    for (quint32 chunk = 0; chunk < USB_CHUNKS_PER_SECTOR; ++chunk) {
        // Chunk k starts at byte k × USB_PACKET_SIZE; with 64-byte packets, chunk 2 starts at byte
        // 128.
        if (!sendPacket(data + chunk * USB_PACKET_SIZE, int(USB_PACKET_SIZE), &status))
            return failLink(DeviceText::tr("Data chunk write failed (%1)").arg(status), error);
        if (!receivePacket(&ack, int(USB_ACK_SIZE), &status))
            return failLink(DeviceText::tr("Chunk ack failed (%1)").arg(status), error);
        if (ack.type != ACK_OK)
            return fail(DeviceText::tr("Chunk ack error"), error);
    }
    return true;
}

bool UsbTransport::readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error)
{
    if (!ensureConnected(error))
        return false;

    int status = 0;
    // A read request gets no acknowledgement; the first data packet comes straight back.
    if (!sendRequest(CMD_FLASH_READ, offset, &status))
        return failLink(DeviceText::tr("Flash read header failed (%1)").arg(status), error);

    std::array<quint8, USB_PACKET_SIZE> packet{};
    quint32 received = 0;
    while (received < length) {
        if (!receivePacket(packet.data(), int(packet.size()), &status))
            return failLink(DeviceText::tr("Flash read reply failed (%1)").arg(status), error);
        // Only the bytes still wanted are copied out of each full packet. For LENGTH 100 with
        // 64-byte packets, the first packet gives 64 bytes and the second gives 36.
        const quint32 count = std::min<quint32>(length - received, USB_PACKET_SIZE);
        std::memcpy(buffer + received, packet.data(), count);
        received += count;
        // Stopping here sends no continuation once the last packet has arrived.
        if (received == length)
            break;
        // The argument counts the bytes of this read received so far, not a flash offset.
        if (!sendRequest(CMD_FLASH_READ_NEXT, received, &status))
            return failLink(DeviceText::tr("Flash read continuation failed (%1)").arg(status), error);
    }
    return true;
}
