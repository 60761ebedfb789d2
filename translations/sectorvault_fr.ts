<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>Delete canceled</source>
        <translation>Suppression annulée</translation>
    </message>
    <message>
        <source>Uploaded 1 file, %1, in %2</source>
        <translation>1 fichier téléversé, %1, en %2</translation>
    </message>
    <message>
        <source>Uploaded %1 files, %2, in %3</source>
        <translation>%1 fichiers téléversés, %2, en %3</translation>
    </message>
    <message>
        <source>Downloaded 1 file, %1, in %2</source>
        <translation>1 fichier téléchargé, %1, en %2</translation>
    </message>
    <message>
        <source>Downloaded %1 files, %2, in %3</source>
        <translation>%1 fichiers téléchargés, %2, en %3</translation>
    </message>
    <message>
        <source>Upload Folder…</source>
        <translation>Téléverser un dossier…</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Select a folder to upload</source>
        <translation>Choisir un dossier à téléverser</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>octets</translation>
    </message>
    <message>
        <source>%1 of %2 used · %3 entries and %4 folders free</source>
        <translation>%1 sur %2 utilisés · %3 entrées et %4 dossiers libres</translation>
    </message>
    <message>
        <source>Used: %1 of %2
Free list entries: %3 of %4
Free folders: %5 of %6</source>
        <translation>Utilisé : %1 sur %2
Entrées de liste libres : %3 sur %4
Dossiers libres : %5 sur %6</translation>
    </message>
    <message>
        <source>The cartridge was told to restart.</source>
        <translation>La cartouche a reçu l’ordre de redémarrer.</translation>
    </message>
    <message>
        <source>The cartridge was told to restart into its bootloader.</source>
        <translation>La cartouche a reçu l’ordre de redémarrer dans son chargeur d’amorçage.</translation>
    </message>
    <message>
        <source>Delete the folder %1 and the %2 entries in it?</source>
        <translation>Supprimer le dossier %1 et les %2 entrées qu’il contient ?</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Suppression</translation>
    </message>
    <message>
        <source>%1 belongs to the volume itself. Rename it anyway?</source>
        <translation>%1 fait partie du volume lui-même. Le renommer quand même ?</translation>
    </message>
    <message>
        <source>Check Volume...</source>
        <translation>Vérifier le volume...</translation>
    </message>
    <message>
        <source>Check Volume</source>
        <translation>Vérifier le volume</translation>
    </message>
    <message>
        <source>No problems found.</source>
        <translation>Aucun problème trouvé.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Réparer</translation>
    </message>
    <message>
        <source>Repair the volume? Entries that can be neither reached nor read are removed.</source>
        <translation>Réparer le volume ? Les entrées qui ne peuvent être ni atteintes ni lues sont supprimées.</translation>
    </message>
    <message>
        <source>The volume was repaired.</source>
        <translation>Le volume a été réparé.</translation>
    </message>
    <message>
        <source>The volume was repaired. Removed:
%1</source>
        <translation>Le volume a été réparé. Supprimé :
%1</translation>
    </message>
    <message>
        <source>Unfinished Change</source>
        <translation>Modification inachevée</translation>
    </message>
    <message>
        <source>%1

Discard the record?</source>
        <translation>%1

Abandonner l’enregistrement ?</translation>
    </message>
    <message>
        <source>Flashkeep</source>
        <translation>Flashkeep</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Chemin&#xa0;:</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Remonter</translation>
    </message>
    <message>
        <source>Main Toolbar</source>
        <translation>Barre d’outils principale</translation>
    </message>
    <message>
        <source>Connect USB</source>
        <translation>Connecter en USB</translation>
    </message>
    <message>
        <source>Connect Remote</source>
        <translation>Connecter via le réseau</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Déconnecter</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Téléverser</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Nouveau dossier</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renommer</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Formater</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Paramètres...</translation>
    </message>
    <message>
        <source>How to Use</source>
        <translation>Mode d’emploi</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Redémarrer</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Bootloader</translation>
    </message>
    <message>
        <source>Icon View</source>
        <translation>Vue en icônes</translation>
    </message>
    <message>
        <source>List View</source>
        <translation>Vue en liste</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos de Flashkeep</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>É&amp;dition</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Outils</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Affic&amp;hage</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>FW %1.%2</source>
        <translation>FW %1.%2</translation>
    </message>
    <message>
        <source>Free %1 bytes</source>
        <translation>Libre&#xa0;: %1 octets</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Please connect to a device first.</source>
        <translation>Veuillez d’abord vous connecter à un appareil.</translation>
    </message>
    <message>
        <source>Remote Address</source>
        <translation>Adresse réseau</translation>
    </message>
    <message>
        <source>Enter host and port (host:port):</source>
        <translation>Saisissez l’hôte et le port (hôte:port)&#xa0;:</translation>
    </message>
    <message>
        <source>Address must be in host:port format.</source>
        <translation>L’adresse doit être au format hôte:port.</translation>
    </message>
    <message>
        <source>Invalid host or port.</source>
        <translation>Hôte ou port non valide.</translation>
    </message>
    <message>
        <source>Invalid IP address.</source>
        <translation>Adresse IP non valide.</translation>
    </message>
    <message>
        <source>Switch to bootloader mode?</source>
        <translation>Passer en mode bootloader&#xa0;?</translation>
    </message>
    <message>
        <source>This will erase the entire cartridge. Continue?</source>
        <translation>Cette opération efface toute la cartouche. Continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Folder name:</source>
        <translation>Nom du dossier&#xa0;:</translation>
    </message>
    <message>
        <source>Delete %1 selected entries?</source>
        <translation>Supprimer %1 entrée(s) sélectionnée(s)&#xa0;?</translation>
    </message>
    <message>
        <source>Select a single entry to rename</source>
        <translation>Sélectionnez une seule entrée à renommer</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Nouveau nom&#xa0;:</translation>
    </message>
    <message>
        <source>&lt;center&gt;&lt;b&gt;Flashkeep&lt;/b&gt;&lt;/center&gt;&lt;br/&gt;&lt;center&gt;Version %1&lt;/center&gt;&lt;br/&gt;&lt;center&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/center&gt;</source>
        <translation>&lt;center&gt;&lt;b&gt;Flashkeep&lt;/b&gt;&lt;/center&gt;&lt;br/&gt;&lt;center&gt;Version %1&lt;/center&gt;&lt;br/&gt;&lt;center&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/center&gt;</translation>
    </message>
    <message>
        <source>About Flashkeep</source>
        <translation>À propos de Flashkeep</translation>
    </message>
    <message>
        <source>&lt;b&gt;Flashkeep&lt;/b&gt; lets you manage the files stored on your Zephrin.&lt;br/&gt;&lt;br/&gt;&lt;b&gt;Main features:&lt;/b&gt;&lt;ul&gt;&lt;li&gt;Browse the cartridge contents as a list or icon grid&lt;/li&gt;&lt;li&gt;Upload files to the cart and download them back to your computer&lt;/li&gt;&lt;li&gt;Delete, rename, create folders, and format the ROMFS volume&lt;/li&gt;&lt;li&gt;Drag &amp; drop files between the app and your file manager&lt;/li&gt;&lt;/ul&gt;Use the File/Tools menus or the item context menu to perform actions.</source>
        <translation>&lt;b&gt;Flashkeep&lt;/b&gt; vous permet de gérer les fichiers enregistrés sur votre Zephrin.&lt;br/&gt;&lt;br/&gt;&lt;b&gt;Fonctions principales&#xa0;:&lt;/b&gt;&lt;ul&gt;&lt;li&gt;Parcourir le contenu de la cartouche sous forme de liste ou de grille d’icônes&lt;/li&gt;&lt;li&gt;Téléverser des fichiers vers la cartouche et les télécharger à nouveau sur votre ordinateur&lt;/li&gt;&lt;li&gt;Supprimer, renommer, créer des dossiers et formater le volume ROMFS&lt;/li&gt;&lt;li&gt;Glisser-déposer des fichiers entre l’application et votre gestionnaire de fichiers&lt;/li&gt;&lt;/ul&gt;Les commandes se trouvent dans les menus Fichier et Outils ainsi que dans le menu contextuel des éléments.</translation>
    </message>
    <message>
        <source> | %1/%2</source>
        <translation> | %1/%2</translation>
    </message>
    <message>
        <source> | Total %1</source>
        <translation> | Total %1</translation>
    </message>
    <message>
        <source> | ETA %1</source>
        <translation> | Restant %1</translation>
    </message>
    <message>
        <source>--:--</source>
        <translation>--:--</translation>
    </message>
    <message>
        <source>Select files or folders to upload</source>
        <translation>Sélectionnez les fichiers ou dossiers à téléverser</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>Téléversement</translation>
    </message>
    <message>
        <source>Path does not exist: %1</source>
        <translation>Le chemin n’existe pas&#xa0;: %1</translation>
    </message>
    <message>
        <source>Upload canceled</source>
        <translation>Téléversement annulé</translation>
    </message>
    <message>
        <source>Fix ROM byte order?</source>
        <translation>Corriger l’ordre des octets de la ROM&#xa0;?</translation>
    </message>
    <message>
        <source>File %1 appears to be a ROM. Convert to Z64 before uploading?</source>
        <translation>Le fichier %1 semble être une ROM. Le convertir en Z64 avant de le téléverser&#xa0;?</translation>
    </message>
    <message>
        <source>Fix ROM</source>
        <translation>Corriger la ROM</translation>
    </message>
    <message>
        <source>Leave As-Is</source>
        <translation>Laisser tel quel</translation>
    </message>
    <message>
        <source>Don&apos;t ask again</source>
        <translation>Ne plus demander</translation>
    </message>
    <message>
        <source>Select at least one file</source>
        <translation>Sélectionnez au moins un fichier</translation>
    </message>
    <message>
        <source>Select destination</source>
        <translation>Choisir la destination</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Téléchargement</translation>
    </message>
    <message>
        <source>Cannot create directory %1</source>
        <translation>Impossible de créer le dossier %1</translation>
    </message>
    <message>
        <source>Download canceled</source>
        <translation>Téléchargement annulé</translation>
    </message>
    <message>
        <source>Cannot remove existing file %1</source>
        <translation>Impossible de supprimer le fichier existant %1</translation>
    </message>
    <message>
        <source>Overwrite File?</source>
        <translation>Écraser le fichier&#xa0;?</translation>
    </message>
    <message>
        <source>File %1 already exists. Overwrite it?</source>
        <translation>Le fichier %1 existe déjà. L’écraser&#xa0;?</translation>
    </message>
    <message>
        <source>Unsafe name on the cartridge: %1</source>
        <translation>Nom non sûr sur la cartouche&#xa0;: %1</translation>
    </message>
    <message>
        <source>Folders on the cartridge are nested too deeply: %1</source>
        <translation>Les dossiers de la cartouche sont trop profondément imbriqués&#xa0;: %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stop the transfer after the current chunk</source>
        <translation>Arrêter le transfert après le bloc en cours</translation>
    </message>
</context>
<context>
    <name>RomfsDevice</name>
    <message>
        <source>Uploading %1</source>
        <translation>Téléversement de %1</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>Téléchargement de %1</translation>
    </message>
    <message>
        <source>Verifying %1</source>
        <translation>Vérification de %1</translation>
    </message>
    <message>
        <source>The name is too long for the cartridge (%1 bytes, at most %2): %3</source>
        <translation>Le nom est trop long pour la cartouche (%1 octets, au plus %2) : %3</translation>
    </message>
    <message>
        <source>The cartridge has %1 free entries; this upload needs %2.</source>
        <translation>La cartouche a %1 entrées libres ; ce téléversement en demande %2.</translation>
    </message>
    <message>
        <source>The cartridge holds at most %1 folders; this upload needs %2 more than are free.</source>
        <translation>La cartouche contient au plus %1 dossiers ; ce téléversement en demande %2 de plus que ceux qui sont libres.</translation>
    </message>
    <message>
        <source>Not enough free space: this upload needs %1, %2 are free.</source>
        <translation>Espace libre insuffisant : ce téléversement demande %1, %2 sont libres.</translation>
    </message>
    <message>
        <source>Deleting %1</source>
        <translation>Suppression de %1</translation>
    </message>
    <message>
        <source>Delete failed for %1: %2</source>
        <translation>Échec de la suppression de %1 : %2</translation>
    </message>
    <message>
        <source>Delete canceled</source>
        <translation>Suppression annulée</translation>
    </message>
</context>
<context>
    <name>RomfsModel</name>
    <message>
        <source>The cartridge's firmware. It belongs to the volume itself.</source>
        <translation>Le micrologiciel de la cartouche. Il fait partie du volume lui-même.</translation>
    </message>
    <message>
        <source>The volume's list of entries. It belongs to the volume itself.</source>
        <translation>La liste des entrées du volume. Elle fait partie du volume lui-même.</translation>
    </message>
    <message>
        <source>The volume's map of sectors. It belongs to the volume itself.</source>
        <translation>La table des secteurs du volume. Elle fait partie du volume lui-même.</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 octets)</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Reconnect at start</source>
        <translation>Se reconnecter au démarrage</translation>
    </message>
    <message>
        <source>Verify uploads</source>
        <translation>Vérifier les envois</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Fix ROM byte order on upload</source>
        <translation>Corriger l’ordre des octets des ROM au téléversement</translation>
    </message>
    <message>
        <source>Reset to Defaults</source>
        <translation>Rétablir les valeurs par défaut</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Manages the files on a Zephrin cartridge over USB or a network proxy.</source>
        <translation>Gère les fichiers d’une cartouche Zephrin par USB ou par un proxy réseau.</translation>
    </message>
    <message>
        <source>Connect to the cartridge on USB at start.</source>
        <translation>Se connecter au démarrage à la cartouche en USB.</translation>
    </message>
    <message>
        <source>Connect to the proxy at HOST[:PORT] at start (port 6464 if none).</source>
        <translation>Se connecter au démarrage au proxy HOST[:PORT] (port 6464 s’il n’est pas indiqué).</translation>
    </message>
    <message>
        <source>Choose --usb or --remote, not both.</source>
        <translation>Choisissez --usb ou --remote, pas les deux.</translation>
    </message>
</context>
</TS>
