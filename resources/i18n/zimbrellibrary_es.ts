<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>AddLibraryDialog</name>
    <message>
        <source>Add an existing library</source>
        <translation>Añadir una biblioteca existente</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Library name : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comics folder : </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CreateLibraryDialog</name>
    <message>
        <source>Create new library</source>
        <translation>Crear una biblioteca nueva</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Library Name : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comics folder : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create a library could take several minutes. You can stop the process and update the library later for completing the task.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected path does not exist or is not a valid path. Be sure that you have write access to this folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportComicsInfoDialog</name>
    <message>
        <source>Export comics info</source>
        <translation>Exportar la información de los cómics</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Output file : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination database name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The comics information could not be exported: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportLibraryDialog</name>
    <message>
        <source>Create covers package</source>
        <translation>Crear un paquete de portadas</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Output folder : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination directory</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImportComicsInfoDialog</name>
    <message>
        <source>Import comics info</source>
        <translation>Importar la información de los cómics</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Info database location : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comics info file (*.zdb)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The comics information could not be imported: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImportLibraryDialog</name>
    <message>
        <source>Extract a catalog</source>
        <translation>Extraer un catálogo</translation>
    </message>
    <message>
        <source>Unpack</source>
        <translation>Desempaquetar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Library Name : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Package location : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination folder : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compresed library covers (*.clc)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibraryWindow</name>
    <message>
        <source>Zimbrel library database (*.zdb)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library maintenance lock is held on another computer, which is probably still using this library.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library maintenance lock is held by %1 on another computer, which is probably still using this library.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the lock only if you are sure that nothing uses this library any more. Remove it and retry?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library database backup was created at:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to create the library database backup:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close ZimbrelLibraryServer and any other Zimbrel application using this library before restoring. Continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restoring library database...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current library database is invalid. Restore the selected backup anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library database was restored successfully. Update the library now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Restart ZimbrelLibrary before attempting recovery again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library database damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database of library &apos;%1&apos; is damaged, so normal updates, maintenance, and backups are unavailable. Zimbrel can attempt to repair the database. Some damaged data may not be recoverable. Existing backups will not be changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attempt repair</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore a backup...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repairing library database...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library database repair</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another maintenance operation is currently using this library. Try again after it finishes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library database is already valid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library database repaired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library database was repaired by rebuilding its indexes. The damaged original was preserved at:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library database rebuilt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library database was rebuilt successfully. The damaged original was preserved at:
%1

Update the library now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

The damaged original was preserved at:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library database repair failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library database could not be repaired:
%1%2

You can restore a backup from the Library menu or recreate the library.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid library name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A library name cannot be empty and cannot contain &quot;/&quot;, &quot;\&quot;, &quot;..&quot; or control characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A repair of this library is already running (%1). Wait for it to finish.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library is locked by a repair that did not finish.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library is locked by a repair started by %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you are sure that no other repair is running, the lock can be removed. Remove the lock and continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repaired: %1
Failed: %2
Missing files: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Problem found while writing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected path for the output file does not exist or is not a valid path. Be sure that you have write access to this folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Libraries</source>
        <translation>Bibliotecas</translation>
    </message>
    <message>
        <source>Comic Flow</source>
        <translation>Flujo de cómics</translation>
    </message>
    <message>
        <source>Grid view</source>
        <translation>Vista de cuadrícula</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Apariencia</translation>
    </message>
    <message>
        <source>Restart is needed</source>
        <translation>Es necesario reiniciar</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Predeterminado del sistema</translation>
    </message>
    <message>
        <source>Application language</source>
        <translation>Idioma de la aplicación</translation>
    </message>
    <message>
        <source>Tray icon settings (experimental)</source>
        <translation>Ajustes del icono de la bandeja (experimental)</translation>
    </message>
    <message>
        <source>Close to tray</source>
        <translation>Cerrar a la bandeja</translation>
    </message>
    <message>
        <source>Start into the system tray</source>
        <translation>Iniciar en la bandeja del sistema</translation>
    </message>
    <message>
        <source>Comic Vine API key</source>
        <translation>Clave de la API de Comic Vine</translation>
    </message>
    <message>
        <source>Edit Comic Vine API key</source>
        <translation>Editar la clave de la API de Comic Vine</translation>
    </message>
    <message>
        <source>ComicInfo.xml legacy support</source>
        <translation>Compatibilidad con ComicInfo.xml</translation>
    </message>
    <message>
        <source>Import metadata from ComicInfo.xml when adding new comics</source>
        <translation>Importar metadatos de ComicInfo.xml al añadir cómics nuevos</translation>
    </message>
    <message>
        <source>Consider &apos;recent&apos; items added or updated since X days ago</source>
        <translation>Considerar 'recientes' los elementos añadidos o actualizados desde hace X días</translation>
    </message>
    <message>
        <source>Third party reader</source>
        <translation>Lector externo</translation>
    </message>
    <message>
        <source>Write {comic_file_path} where the path should go in the command</source>
        <translation>Escribe {comic_file_path} donde deba ir la ruta en el comando</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Borrar</translation>
    </message>
    <message>
        <source>Update libraries at startup</source>
        <translation>Actualizar las bibliotecas al iniciar</translation>
    </message>
    <message>
        <source>Update libraries periodically</source>
        <translation>Actualizar las bibliotecas periódicamente</translation>
    </message>
    <message>
        <source>30 minutes</source>
        <translation>30 minutos</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 hora</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 horas</translation>
    </message>
    <message>
        <source>4 hours</source>
        <translation>4 horas</translation>
    </message>
    <message>
        <source>8 hours</source>
        <translation>8 horas</translation>
    </message>
    <message>
        <source>12 hours</source>
        <translation>12 horas</translation>
    </message>
    <message>
        <source>daily</source>
        <translation>diariamente</translation>
    </message>
    <message>
        <source>Update libraries at certain time</source>
        <translation>Actualizar las bibliotecas a una hora concreta</translation>
    </message>
    <message>
        <source>WARNING! During library updates writes to the database are disabled!
Don&apos;t schedule updates while you may be using the app actively.
During automatic updates the app will block some of the actions until the update is finished.
To stop an automatic update tap on the loading indicator next to the Libraries title.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval:</source>
        <translation>Intervalo:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Hora:</translation>
    </message>
    <message>
        <source>Modifications detection</source>
        <translation>Detección de cambios</translation>
    </message>
    <message>
        <source>Compare the modified date of files when updating a library (not recommended)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Fondo</translation>
    </message>
    <message>
        <source>Enable background image</source>
        <translation>Activar la imagen de fondo</translation>
    </message>
    <message>
        <source>Opacity level</source>
        <translation>Nivel de opacidad</translation>
    </message>
    <message>
        <source>Blur level</source>
        <translation>Nivel de desenfoque</translation>
    </message>
    <message>
        <source>Use selected comic cover as background</source>
        <translation>Usar la portada del cómic seleccionado como fondo</translation>
    </message>
    <message>
        <source>Restore defautls</source>
        <translation>Restaurar valores predeterminados</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>Contenido</translation>
    </message>
    <message>
        <source>Mix folders and comics</source>
        <translation>Mezclar carpetas y cómics</translation>
    </message>
    <message>
        <source>Start comics on a new row</source>
        <translation>Empezar los cómics en una fila nueva</translation>
    </message>
    <message>
        <source>Continue reading</source>
        <translation>Seguir leyendo</translation>
    </message>
    <message>
        <source>Display continue reading banner</source>
        <translation>Mostrar el banner de seguir leyendo</translation>
    </message>
    <message>
        <source>Display current comic banner</source>
        <translation>Mostrar el banner del cómic actual</translation>
    </message>
</context>
<context>
    <name>PropertiesDialog</name>
    <message>
        <source>General info</source>
        <translation>Información general</translation>
    </message>
    <message>
        <source>Plot</source>
        <translation>Argumento</translation>
    </message>
    <message>
        <source>Authors</source>
        <translation>Autores</translation>
    </message>
    <message>
        <source>Publishing</source>
        <translation>Publicación</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notas</translation>
    </message>
    <message>
        <source>Series:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>of:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issue number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Story arc:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arc number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alternate series:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>alt. number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Series Group:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Genre:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comic Vine link : ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synopsis:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Characters:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Teams:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locations:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main character or team:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writer(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Penciller(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inker(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colorist(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Letterer(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cover Artist(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Editor(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imprint:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Day:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Month:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Year:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publisher:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color/BW:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Age rating:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language (ISO):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Review:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cover page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load previous page as cover</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load next page as cover</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset cover to the default image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load custom cover image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit selected comics information</source>
        <translation>Editar la información de los cómics seleccionados</translation>
    </message>
    <message>
        <source>Comic Vine link: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comic not found. You should update your library.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit comic information</source>
        <translation>Editar la información del cómic</translation>
    </message>
    <message>
        <source>Invalid cover</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The cover could not be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library database refused the change.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The comic information could not be saved:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image is invalid.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RenameLibraryDialog</name>
    <message>
        <source>Rename current library</source>
        <translation>Renombrar la biblioteca actual</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renombrar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>New Library Name : </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchSyntaxDialog</name>
    <message>
        <source>Common</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Credits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Story</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading &amp; files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search syntax</source>
        <translation>Sintaxis de búsqueda</translation>
    </message>
    <message>
        <source>Search every comic and folder field, or build precise queries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quick guide</source>
        <translation>Guía rápida</translation>
    </message>
    <message>
        <source>Fields (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Examples</source>
        <translation>Ejemplos</translation>
    </message>
    <message>
        <source>Start with a simple search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Just start typing. Plain text search across all metadata.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Search everywhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type any text or quoted text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Target a field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use a field name followed by : or =</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Combine conditions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use AND, OR, NOT and parentheses.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operators</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>: or =</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>contains the text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>matches the complete value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>greater than / at least</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>less than / at most</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;quoted text&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>keeps spaces inside one value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dates and grouping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>added in the last 7 days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>added more than 30 days ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>group alternatives</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tips:
Spaces act like AND, and searches are not case-sensitive.
Use quotes to include spaces in a value.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find a field…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text can be entered plainly or in quotes. Integer fields support &lt;, &lt;=, &gt; and &gt;=. For date fields, the integer is a number of days (added&gt;7 means added within the last 7 days).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Example</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Examples show the pattern—replace the values with your own.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Query</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What it finds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Common filters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unread comics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comics in progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highly rated comics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comics added in the last 7 days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search by series</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search by writer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manga comics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search textual tags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced combinations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match either writer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group alternatives</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exclude a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Older, highly rated comics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spaces behave like AND. Use quotes for phrases and parentheses to control grouping.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy query</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerConfigDialog</name>
    <message>
        <source>Server connectivity</source>
        <translation>Conectividad del servidor</translation>
    </message>
    <message>
        <source>Scan to connect</source>
        <translation>Escanea para conectar</translation>
    </message>
    <message>
        <source>Devices on this network can reach your library at the address below.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>Dirección IP</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <source>Set port</source>
        <translation>Fijar puerto</translation>
    </message>
    <message>
        <source>Web interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>Copiar enlace</translation>
    </message>
    <message>
        <source>Open web UI</source>
        <translation>Abrir la interfaz web</translation>
    </message>
    <message>
        <source>Enable the server</source>
        <translation>Activar el servidor</translation>
    </message>
    <message>
        <source>Zimbrel&apos;s mobile readers are available for &lt;a href=&apos;https://www.zimbrel.org/mobile/ios&apos;&gt;iOS&lt;/a&gt; and &lt;a href=&apos;https://www.zimbrel.org/mobile/android&apos;&gt;Android&lt;/a&gt;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
