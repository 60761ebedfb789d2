<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>Delete canceled</source>
        <translation>Löschen abgebrochen</translation>
    </message>
    <message>
        <source>Uploaded 1 file, %1, in %2</source>
        <translation>1 Datei hochgeladen, %1, in %2</translation>
    </message>
    <message>
        <source>Uploaded %1 files, %2, in %3</source>
        <translation>%1 Dateien hochgeladen, %2, in %3</translation>
    </message>
    <message>
        <source>Downloaded 1 file, %1, in %2</source>
        <translation>1 Datei heruntergeladen, %1, in %2</translation>
    </message>
    <message>
        <source>Downloaded %1 files, %2, in %3</source>
        <translation>%1 Dateien heruntergeladen, %2, in %3</translation>
    </message>
    <message>
        <source>Upload Folder…</source>
        <translation>Ordner hochladen…</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Select a folder to upload</source>
        <translation>Ordner zum Hochladen auswählen</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>%1 of %2 used · %3 entries and %4 folders free</source>
        <translation>%1 von %2 belegt · %3 Einträge und %4 Ordner frei</translation>
    </message>
    <message>
        <source>Used: %1 of %2
Free list entries: %3 of %4
Free folders: %5 of %6</source>
        <translation>Belegt: %1 von %2
Freie Listeneinträge: %3 von %4
Freie Ordner: %5 von %6</translation>
    </message>
    <message>
        <source>The cartridge was told to restart.</source>
        <translation>Die Cartridge wurde zum Neustart aufgefordert.</translation>
    </message>
    <message>
        <source>The cartridge was told to restart into its bootloader.</source>
        <translation>Die Cartridge wurde aufgefordert, in ihren Bootloader neu zu starten.</translation>
    </message>
    <message>
        <source>Delete the folder %1 and the %2 entries in it?</source>
        <translation>Den Ordner %1 und die %2 Einträge darin löschen?</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>%1 belongs to the volume itself. Rename it anyway?</source>
        <translation>%1 gehört zum Volume selbst. Trotzdem umbenennen?</translation>
    </message>
    <message>
        <source>Check Volume...</source>
        <translation>Datenträger prüfen...</translation>
    </message>
    <message>
        <source>Check Volume</source>
        <translation>Datenträger prüfen</translation>
    </message>
    <message>
        <source>No problems found.</source>
        <translation>Keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Reparieren</translation>
    </message>
    <message>
        <source>Repair the volume? Entries that can be neither reached nor read are removed.</source>
        <translation>Den Datenträger reparieren? Einträge, die weder erreichbar noch lesbar sind, werden entfernt.</translation>
    </message>
    <message>
        <source>The volume was repaired.</source>
        <translation>Der Datenträger wurde repariert.</translation>
    </message>
    <message>
        <source>The volume was repaired. Removed:
%1</source>
        <translation>Der Datenträger wurde repariert. Entfernt:
%1</translation>
    </message>
    <message>
        <source>Unfinished Change</source>
        <translation>Unvollendete Änderung</translation>
    </message>
    <message>
        <source>%1

Discard the record?</source>
        <translation>%1

Den Eintrag verwerfen?</translation>
    </message>
    <message>
        <source>Flashkeep</source>
        <translation>Flashkeep</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Main Toolbar</source>
        <translation>Hauptwerkzeugleiste</translation>
    </message>
    <message>
        <source>Connect USB</source>
        <translation>Über USB verbinden</translation>
    </message>
    <message>
        <source>Connect Remote</source>
        <translation>Über Netzwerk verbinden</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Formatieren</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>How to Use</source>
        <translation>Anleitung</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Neu starten</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Bootloader</translation>
    </message>
    <message>
        <source>Icon View</source>
        <translation>Symbolansicht</translation>
    </message>
    <message>
        <source>List View</source>
        <translation>Listenansicht</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Flashkeep</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>FW %1.%2</source>
        <translation>FW %1.%2</translation>
    </message>
    <message>
        <source>Free %1 bytes</source>
        <translation>Frei: %1 Bytes</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Please connect to a device first.</source>
        <translation>Bitte zuerst mit einem Gerät verbinden.</translation>
    </message>
    <message>
        <source>Remote Address</source>
        <translation>Netzwerkadresse</translation>
    </message>
    <message>
        <source>Enter host and port (host:port):</source>
        <translation>Host und Port eingeben (Host:Port):</translation>
    </message>
    <message>
        <source>Address must be in host:port format.</source>
        <translation>Die Adresse muss die Form Host:Port haben.</translation>
    </message>
    <message>
        <source>Invalid host or port.</source>
        <translation>Ungültiger Host oder Port.</translation>
    </message>
    <message>
        <source>Invalid IP address.</source>
        <translation>Ungültige IP-Adresse.</translation>
    </message>
    <message>
        <source>Switch to bootloader mode?</source>
        <translation>In den Bootloader-Modus wechseln?</translation>
    </message>
    <message>
        <source>This will erase the entire cartridge. Continue?</source>
        <translation>Dadurch wird das gesamte Modul gelöscht. Fortfahren?</translation>
    </message>
    <message>
        <source>Folder name:</source>
        <translation>Ordnername:</translation>
    </message>
    <message>
        <source>Delete %1 selected entries?</source>
        <translation>%1 ausgewählte Einträge löschen?</translation>
    </message>
    <message>
        <source>Select a single entry to rename</source>
        <translation>Zum Umbenennen genau einen Eintrag auswählen</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Neuer Name:</translation>
    </message>
    <message>
        <source>&lt;center&gt;&lt;b&gt;Flashkeep&lt;/b&gt;&lt;/center&gt;&lt;br/&gt;&lt;center&gt;Version %1&lt;/center&gt;&lt;br/&gt;&lt;center&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/center&gt;</source>
        <translation>&lt;center&gt;&lt;b&gt;Flashkeep&lt;/b&gt;&lt;/center&gt;&lt;br/&gt;&lt;center&gt;Version %1&lt;/center&gt;&lt;br/&gt;&lt;center&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/center&gt;</translation>
    </message>
    <message>
        <source>About Flashkeep</source>
        <translation>Über Flashkeep</translation>
    </message>
    <message>
        <source>&lt;b&gt;Flashkeep&lt;/b&gt; lets you manage the files stored on your Zephrin.&lt;br/&gt;&lt;br/&gt;&lt;b&gt;Main features:&lt;/b&gt;&lt;ul&gt;&lt;li&gt;Browse the cartridge contents as a list or icon grid&lt;/li&gt;&lt;li&gt;Upload files to the cart and download them back to your computer&lt;/li&gt;&lt;li&gt;Delete, rename, create folders, and format the ROMFS volume&lt;/li&gt;&lt;li&gt;Drag &amp; drop files between the app and your file manager&lt;/li&gt;&lt;/ul&gt;Use the File/Tools menus or the item context menu to perform actions.</source>
        <translation>Mit &lt;b&gt;Flashkeep&lt;/b&gt; verwalten Sie die Dateien auf Ihrem Zephrin.&lt;br/&gt;&lt;br/&gt;&lt;b&gt;Die wichtigsten Funktionen:&lt;/b&gt;&lt;ul&gt;&lt;li&gt;Den Inhalt des Moduls als Liste oder Symbolraster durchsuchen&lt;/li&gt;&lt;li&gt;Dateien auf das Modul hochladen und wieder auf den Computer herunterladen&lt;/li&gt;&lt;li&gt;Löschen, umbenennen, Ordner anlegen und das ROMFS-Laufwerk formatieren&lt;/li&gt;&lt;li&gt;Dateien per Drag &amp; Drop zwischen der Anwendung und Ihrem Dateimanager austauschen&lt;/li&gt;&lt;/ul&gt;Die Befehle finden Sie in den Menüs Datei und Extras sowie im Kontextmenü der Einträge.</translation>
    </message>
    <message>
        <source> | %1/%2</source>
        <translation> | %1/%2</translation>
    </message>
    <message>
        <source> | Total %1</source>
        <translation> | Gesamt %1</translation>
    </message>
    <message>
        <source> | ETA %1</source>
        <translation> | Restzeit %1</translation>
    </message>
    <message>
        <source>--:--</source>
        <translation>--:--</translation>
    </message>
    <message>
        <source>Select files or folders to upload</source>
        <translation>Dateien oder Ordner zum Hochladen auswählen</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>Wird hochgeladen</translation>
    </message>
    <message>
        <source>Path does not exist: %1</source>
        <translation>Pfad existiert nicht: %1</translation>
    </message>
    <message>
        <source>Upload canceled</source>
        <translation>Hochladen abgebrochen</translation>
    </message>
    <message>
        <source>Fix ROM byte order?</source>
        <translation>ROM-Bytereihenfolge korrigieren?</translation>
    </message>
    <message>
        <source>File %1 appears to be a ROM. Convert to Z64 before uploading?</source>
        <translation>Die Datei %1 scheint ein ROM zu sein. Vor dem Hochladen in Z64 umwandeln?</translation>
    </message>
    <message>
        <source>Fix ROM</source>
        <translation>ROM korrigieren</translation>
    </message>
    <message>
        <source>Leave As-Is</source>
        <translation>Unverändert lassen</translation>
    </message>
    <message>
        <source>Don&apos;t ask again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
    <message>
        <source>Select at least one file</source>
        <translation>Mindestens eine Datei auswählen</translation>
    </message>
    <message>
        <source>Select destination</source>
        <translation>Ziel auswählen</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Wird heruntergeladen</translation>
    </message>
    <message>
        <source>Cannot create directory %1</source>
        <translation>Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>Herunterladen abgebrochen</translation>
    </message>
    <message>
        <source>Cannot remove existing file %1</source>
        <translation>Vorhandene Datei %1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>Overwrite File?</source>
        <translation>Datei überschreiben?</translation>
    </message>
    <message>
        <source>File %1 already exists. Overwrite it?</source>
        <translation>Die Datei %1 existiert bereits. Überschreiben?</translation>
    </message>
    <message>
        <source>Unsafe name on the cartridge: %1</source>
        <translation>Unsicherer Name auf dem Modul: %1</translation>
    </message>
    <message>
        <source>Folders on the cartridge are nested too deeply: %1</source>
        <translation>Die Ordner auf dem Modul sind zu tief verschachtelt: %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop the transfer after the current chunk</source>
        <translation>Die Übertragung nach dem aktuellen Block anhalten</translation>
    </message>
</context>
<context>
    <name>RomfsDevice</name>
    <message>
        <source>Uploading %1</source>
        <translation>%1 wird hochgeladen</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>%1 wird heruntergeladen</translation>
    </message>
    <message>
        <source>Verifying %1</source>
        <translation>%1 wird überprüft</translation>
    </message>
    <message>
        <source>The name is too long for the cartridge (%1 bytes, at most %2): %3</source>
        <translation>Der Name ist zu lang für das Modul (%1 Bytes, höchstens %2): %3</translation>
    </message>
    <message>
        <source>The cartridge has %1 free entries; this upload needs %2.</source>
        <translation>Das Modul hat %1 freie Einträge; dieses Hochladen braucht %2.</translation>
    </message>
    <message>
        <source>The cartridge holds at most %1 folders; this upload needs %2 more than are free.</source>
        <translation>Das Modul fasst höchstens %1 Ordner; dieses Hochladen braucht %2 mehr, als frei sind.</translation>
    </message>
    <message>
        <source>Not enough free space: this upload needs %1, %2 are free.</source>
        <translation>Nicht genug freier Platz: Dieses Hochladen braucht %1, frei sind %2.</translation>
    </message>
    <message>
        <source>Deleting %1</source>
        <translation>%1 wird gelöscht</translation>
    </message>
    <message>
        <source>Delete failed for %1: %2</source>
        <translation>Löschen von %1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Delete canceled</source>
        <translation>Löschen abgebrochen</translation>
    </message>
</context>
<context>
    <name>RomfsModel</name>
    <message>
        <source>The cartridge's firmware. It belongs to the volume itself.</source>
        <translation>Die Firmware der Cartridge. Sie gehört zum Volume selbst.</translation>
    </message>
    <message>
        <source>The volume's list of entries. It belongs to the volume itself.</source>
        <translation>Die Eintragsliste des Volumes. Sie gehört zum Volume selbst.</translation>
    </message>
    <message>
        <source>The volume's map of sectors. It belongs to the volume itself.</source>
        <translation>Die Sektortabelle des Volumes. Sie gehört zum Volume selbst.</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 Bytes)</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Reconnect at start</source>
        <translation>Beim Start neu verbinden</translation>
    </message>
    <message>
        <source>Verify uploads</source>
        <translation>Hochgeladene Dateien prüfen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Fix ROM byte order on upload</source>
        <translation>ROM-Bytereihenfolge beim Hochladen korrigieren</translation>
    </message>
    <message>
        <source>Reset to Defaults</source>
        <translation>Auf Standardwerte zurücksetzen</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Manages the files on a Zephrin cartridge over USB or a network proxy.</source>
        <translation>Verwaltet die Dateien auf einer Zephrin-Cartridge über USB oder einen Netzwerk-Proxy.</translation>
    </message>
    <message>
        <source>Connect to the cartridge on USB at start.</source>
        <translation>Beim Start mit der Cartridge an USB verbinden.</translation>
    </message>
    <message>
        <source>Connect to the proxy at HOST[:PORT] at start (port 6464 if none).</source>
        <translation>Beim Start mit dem Proxy unter HOST[:PORT] verbinden (Port 6464, wenn keiner angegeben ist).</translation>
    </message>
    <message>
        <source>Choose --usb or --remote, not both.</source>
        <translation>Entweder --usb oder --remote angeben, nicht beides.</translation>
    </message>
</context>
</TS>
