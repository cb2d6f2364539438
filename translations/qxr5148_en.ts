<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AccessUsersExport</name>
    <message>
        <source>Имя пользователя;Подразделение;Телефон1;Телефон2;Интервал1;Интервал2;Двери;Дни</source>
        <translation>User name;Department;Phone1;Phone2;Interval1;Interval2;Doors;Days</translation>
    </message>
    <message>
        <source>Код карты</source>
        <translation>Card code</translation>
    </message>
    <message>
        <source>Отчеты на тел. 1</source>
        <translation>Reports to phone 1</translation>
    </message>
    <message>
        <source>Отчеты на тел. 2</source>
        <translation>Reports to phone 2</translation>
    </message>
    <message>
        <source>Отчеты на охранные тел.</source>
        <translation>Reports to security phones</translation>
    </message>
    <message>
        <source>Включить сирену</source>
        <translation>Switch the siren on</translation>
    </message>
    <message>
        <source>Доступ звонком с тел. 1</source>
        <translation>Access by a call from phone 1</translation>
    </message>
    <message>
        <source>Озвучивать статус</source>
        <translation>Announce the status</translation>
    </message>
    <message>
        <source>да</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>no</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Не удалось записать результат в стандартный вывод: %s</source>
        <translation>Could not write the result to standard output: %s</translation>
    </message>
    <message>
        <source>Контроллер вернул не все данные; проект не сохранён.</source>
        <translation>The controller did not return all the data; the project was not saved.</translation>
    </message>
    <message>
        <source>Контроллер вернул не все записи журнала.</source>
        <translation>The controller did not return all the event log records.</translation>
    </message>
</context>
<context>
    <name>EventTexts</name>
    <message>
        <source>Снята с охраны</source>
        <translation>Disarmed</translation>
    </message>
    <message>
        <source>Поставлена, &quot;остаюсь дома&quot;</source>
        <translation>Armed, &quot;stay at home&quot;</translation>
    </message>
    <message>
        <source>Поставлена</source>
        <translation>Armed</translation>
    </message>
    <message>
        <source>Зона №</source>
        <translation>Zone #</translation>
    </message>
    <message>
        <source>Пользователь №</source>
        <translation>User #</translation>
    </message>
    <message>
        <source>Тревога в зоне</source>
        <translation>Zone alarm</translation>
    </message>
    <message>
        <source>Восстановление зоны</source>
        <translation>Zone restoral</translation>
    </message>
    <message>
        <source>Тревога в 24Н зоне</source>
        <translation>24-hour zone alarm</translation>
    </message>
    <message>
        <source>Восстановление в 24Н зоне</source>
        <translation>24-hour zone restoral</translation>
    </message>
    <message>
        <source>Тревога в пожарной зоне</source>
        <translation>Fire zone alarm</translation>
    </message>
    <message>
        <source>Восстановление в пожарной зоне</source>
        <translation>Fire zone restoral</translation>
    </message>
    <message>
        <source>Нет сети 220в</source>
        <translation>No 220V mains</translation>
    </message>
    <message>
        <source>Восстановление сети 220в</source>
        <translation>220V mains restored</translation>
    </message>
    <message>
        <source>Аккумулятор разряжен</source>
        <translation>Battery low</translation>
    </message>
    <message>
        <source>Аккумулятор в норме</source>
        <translation>Battery normal</translation>
    </message>
    <message>
        <source>12в понижено</source>
        <translation>12V low</translation>
    </message>
    <message>
        <source>12в в норме</source>
        <translation>12V normal</translation>
    </message>
    <message>
        <source>Модем не отвечает</source>
        <translation>Modem does not answer</translation>
    </message>
    <message>
        <source>Модем в норме</source>
        <translation>Modem normal</translation>
    </message>
    <message>
        <source>Постановка</source>
        <translation>Arming</translation>
    </message>
    <message>
        <source>Снятие</source>
        <translation>Disarming</translation>
    </message>
    <message>
        <source>Начало прослушивания</source>
        <translation>Listening started</translation>
    </message>
    <message>
        <source>Конец прослушивания</source>
        <translation>Listening ended</translation>
    </message>
    <message>
        <source>Отмена тревоги</source>
        <translation>Alarm cancelled</translation>
    </message>
    <message>
        <source>Техническая зона</source>
        <translation>Technical zone</translation>
    </message>
    <message>
        <source>Перезапуск централи</source>
        <translation>Panel restarted</translation>
    </message>
    <message>
        <source>Баланс</source>
        <translation>Balance</translation>
    </message>
    <message>
        <source>Пароль изменен</source>
        <translation>Password changed</translation>
    </message>
    <message>
        <source>Код карты изменен</source>
        <translation>Card code changed</translation>
    </message>
    <message>
        <source>Введена USSD команда</source>
        <translation>USSD command entered</translation>
    </message>
    <message>
        <source>Ошибка CMS модема</source>
        <translation>Modem CMS error</translation>
    </message>
    <message>
        <source>Ошибка CMЕ модема</source>
        <translation>Modem CME error</translation>
    </message>
    <message>
        <source>Замена СИМ-карты</source>
        <translation>SIM card replaced</translation>
    </message>
    <message>
        <source>Вскрыт тампер клавиатуры</source>
        <translation>Keypad tamper open</translation>
    </message>
    <message>
        <source>Норма тампера клавиатуры</source>
        <translation>Keypad tamper normal</translation>
    </message>
    <message>
        <source>Клавиатура неисправна</source>
        <translation>Keypad fault</translation>
    </message>
    <message>
        <source>Клавиатура исправна</source>
        <translation>Keypad normal</translation>
    </message>
    <message>
        <source>Подключен конфигуратор</source>
        <translation>Configurator connected</translation>
    </message>
    <message>
        <source>Постановка &quot;остаюсь дома&quot;</source>
        <translation>Arming &quot;stay at home&quot;</translation>
    </message>
    <message>
        <source>Ошибка GPRS</source>
        <translation>GPRS error</translation>
    </message>
    <message>
        <source>Неудачная постановка, открыты зоны</source>
        <translation>Arming failed, zones open</translation>
    </message>
    <message>
        <source>Начало программирования, пользователь</source>
        <translation>Programming started, user</translation>
    </message>
    <message>
        <source>Начало программирования, инженер</source>
        <translation>Programming started, engineer</translation>
    </message>
    <message>
        <source>Температура</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Отключены зоны</source>
        <translation>Zones bypassed</translation>
    </message>
    <message>
        <source>Код инженера введен на клавиатуре</source>
        <translation>Engineer code entered on the keypad</translation>
    </message>
    <message>
        <source>Пароль введен с номера</source>
        <translation>Password entered from the number</translation>
    </message>
    <message>
        <source>Достигнут лимит СМС</source>
        <translation>SMS limit reached</translation>
    </message>
    <message>
        <source>Разрешен</source>
        <translation>Granted</translation>
    </message>
    <message>
        <source>Запрещен, дата не установлена</source>
        <translation>Denied, date not set</translation>
    </message>
    <message>
        <source>Запрещен, точка прохода</source>
        <translation>Denied, access point</translation>
    </message>
    <message>
        <source>Запрещен, под охраной</source>
        <translation>Denied, armed</translation>
    </message>
    <message>
        <source>Запрещен, день недели</source>
        <translation>Denied, day of the week</translation>
    </message>
    <message>
        <source>Запрещен, время</source>
        <translation>Denied, time</translation>
    </message>
    <message>
        <source>Неизвестная карточка</source>
        <translation>Unknown card</translation>
    </message>
    <message>
        <source>Неизвестный номер телефона</source>
        <translation>Unknown phone number</translation>
    </message>
    <message>
        <source>Предоставлен</source>
        <translation>Access granted</translation>
    </message>
    <message>
        <source>Не входили</source>
        <translation>Did not enter</translation>
    </message>
    <message>
        <source>Кнопка запроса прохода</source>
        <translation>Request-to-exit button</translation>
    </message>
    <message>
        <source>Взлом двери</source>
        <translation>Door forced</translation>
    </message>
    <message>
        <source>Свободный проход</source>
        <translation>Free passage</translation>
    </message>
    <message>
        <source>Режим Норма</source>
        <translation>Normal mode</translation>
    </message>
    <message>
        <source>Координаты</source>
        <translation>Coordinates</translation>
    </message>
    <message>
        <source>Добавлен в список</source>
        <translation>Added to the list</translation>
    </message>
    <message>
        <source>Удален из списка</source>
        <translation>Removed from the list</translation>
    </message>
    <message>
        <source>Баланс, средства</source>
        <translation>Balance, funds</translation>
    </message>
    <message>
        <source>Баланс, проходы</source>
        <translation>Balance, passes</translation>
    </message>
    <message>
        <source>Зачисление средств</source>
        <translation>Funds credited</translation>
    </message>
    <message>
        <source>Зачисление проходов</source>
        <translation>Passes credited</translation>
    </message>
    <message>
        <source>Списание средств</source>
        <translation>Funds debited</translation>
    </message>
    <message>
        <source>Списание проходов</source>
        <translation>Passes debited</translation>
    </message>
    <message>
        <source>Возврат средств</source>
        <translation>Funds refunded</translation>
    </message>
    <message>
        <source>Возврат проходов</source>
        <translation>Passes refunded</translation>
    </message>
    <message>
        <source>Недостаточно средств</source>
        <translation>Insufficient funds</translation>
    </message>
    <message>
        <source>Недостаточно проходов</source>
        <translation>Insufficient passes</translation>
    </message>
    <message>
        <source>Выдан ключ</source>
        <translation>Key issued</translation>
    </message>
    <message>
        <source>Сдан ключ</source>
        <translation>Key returned</translation>
    </message>
    <message>
        <source>Замыкание</source>
        <translation>Short</translation>
    </message>
    <message>
        <source>Обрыв</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Норма</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Событие %d</source>
        <translation>Event %d</translation>
    </message>
    <message>
        <source>т.</source>
        <translation>ph.</translation>
    </message>
</context>
<context>
    <name>ResultText</name>
    <message>
        <source>Операция прервана пользователем</source>
        <translation>Operation cancelled by the user</translation>
    </message>
    <message>
        <source>Получен неполный пакет</source>
        <translation>Incomplete packet received</translation>
    </message>
    <message>
        <source>Не совпадает CRC</source>
        <translation>CRC mismatch</translation>
    </message>
    <message>
        <source>Получен пакет в неизвестном формате</source>
        <translation>Packet of unknown format received</translation>
    </message>
    <message>
        <source>Неправильная граница журнала</source>
        <translation>Invalid event log boundary</translation>
    </message>
    <message>
        <source>Ошибка #%d</source>
        <translation>Error #%d</translation>
    </message>
    <message>
        <source>Операция выполнена успешно</source>
        <translation>Operation completed successfully</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Устройство не ответило вовремя</source>
        <translation>The device did not answer in time</translation>
    </message>
    <message>
        <source>Ошибка записи флэш-памяти</source>
        <translation>Flash memory write error</translation>
    </message>
    <message>
        <source>Не совпадает CRC первого блока</source>
        <translation>CRC of the first block does not match</translation>
    </message>
    <message>
        <source>Не совпадает тип устройства</source>
        <translation>Device type does not match</translation>
    </message>
    <message>
        <source>Не совпадает общая CRC</source>
        <translation>Overall CRC does not match</translation>
    </message>
    <message>
        <source>Указан неверный адрес флэш-памяти</source>
        <translation>Wrong flash memory address</translation>
    </message>
    <message>
        <source>Неверный пароль инженера</source>
        <translation>Wrong engineer password</translation>
    </message>
</context>
<context>
    <name>SpreadsheetUnit</name>
    <message>
        <source>Не удалось записать файл %s:<byte value="xd"/>
%s</source>
        <translation>Cannot write the file %s:<byte value="xd"/>
%s</translation>
    </message>
</context>
<context>
    <name>TAccessPointEditorFrame</name>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Точки прохода</source>
        <translation>Access points</translation>
    </message>
</context>
<context>
    <name>TAccessUsersEditorFrame</name>
    <message>
        <source>Конфигуратор QXR5148</source>
        <translation>QXR5148 Configurator</translation>
    </message>
    <message>
        <source>Время открытия</source>
        <translation>Open time</translation>
    </message>
    <message>
        <source>сек</source>
        <translation>s</translation>
    </message>
    <message>
        <source>To Excel...</source>
        <translation>To Excel...</translation>
    </message>
    <message>
        <source>Количество пользователей</source>
        <translation>Number of users</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Добавить пользователя</source>
        <translation>Add user</translation>
    </message>
    <message>
        <source>Удалить пользователя</source>
        <translation>Delete user</translation>
    </message>
    <message>
        <source>Имя пользователя</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Подразделение</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>Код карты/брелока</source>
        <translation>Card/keychain code</translation>
    </message>
    <message>
        <source>Телефоны</source>
        <translation>Phones</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>Расписание</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>1. Начало</source>
        <translation>1. Start</translation>
    </message>
    <message>
        <source>конец</source>
        <translation>end</translation>
    </message>
    <message>
        <source>2. Начало</source>
        <translation>2. Start</translation>
    </message>
    <message>
        <source>Точки прохода</source>
        <translation>Access points</translation>
    </message>
    <message>
        <source>Дни недели</source>
        <translation>Days of the week</translation>
    </message>
    <message>
        <source>Понедельник</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Вторник</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Среда</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Четверг</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Пятница</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Суббота</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>Воскресенье</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>Отчеты</source>
        <translation>Reports</translation>
    </message>
    <message>
        <source>№ телефона 1</source>
        <translation>Phone No. 1</translation>
    </message>
    <message>
        <source>№ телефона 2</source>
        <translation>Phone No. 2</translation>
    </message>
    <message>
        <source>Охранные телефоны</source>
        <translation>Security phones</translation>
    </message>
    <message>
        <source>Действия</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Включить сирену</source>
        <translation>Switch the siren on</translation>
    </message>
    <message>
        <source>Доступ звонком с тел. №1</source>
        <translation>Access by a call from phone No. 1</translation>
    </message>
    <message>
        <source>Озвучивать статус</source>
        <translation>Announce the status</translation>
    </message>
    <message>
        <source>Пользователь </source>
        <translation>User </translation>
    </message>
    <message>
        <source>Вы действительно хотите удалить выделенных пользователей (%d)?</source>
        <translation>Do you really want to delete the selected users (%d)?</translation>
    </message>
    <message>
        <source>Импорт...</source>
        <translation>Import...</translation>
    </message>
    <message>
        <source>Прочитать пользователей из файла .xlsx или .csv</source>
        <translation>Read users from an .xlsx or .csv file</translation>
    </message>
    <message>
        <source>Добавить к имеющимся</source>
        <translation>Append to the list</translation>
    </message>
    <message>
        <source>Импорт добавляет пользователей после имеющихся, а не заменяет их</source>
        <translation>The import adds the users after the existing ones instead of replacing them</translation>
    </message>
    <message>
        <source>Выделено: %d</source>
        <translation>Selected: %d</translation>
    </message>
</context>
<context>
    <name>TAllKeychainsEditorFrame</name>
    <message>
        <source>Дополнительные 12 брелоков</source>
        <translation>12 additional keychains</translation>
    </message>
</context>
<context>
    <name>TAllRelaysEditorFrame</name>
    <message>
        <source>Реле (OUT)</source>
        <translation>Relay (OUT)</translation>
    </message>
    <message>
        <source>BELL</source>
        <translation>BELL</translation>
    </message>
    <message>
        <source>Неисправности в системе</source>
        <translation>System troubles</translation>
    </message>
    <message>
        <source>Нет сигнала GSM</source>
        <translation>No GSM signal</translation>
    </message>
    <message>
        <source>Нет связи с модемом</source>
        <translation>No connection to the modem</translation>
    </message>
    <message>
        <source>Системное время не установлено</source>
        <translation>System time not set</translation>
    </message>
    <message>
        <source>Баланс ниже нормы</source>
        <translation>Balance below minimum</translation>
    </message>
    <message>
        <source>Питающее напряжение ниже нормы</source>
        <translation>Supply voltage too low</translation>
    </message>
    <message>
        <source>Нет сети 220В</source>
        <translation>No 220V mains</translation>
    </message>
    <message>
        <source>Аккумулятор неисправен</source>
        <translation>Battery fault</translation>
    </message>
    <message>
        <source>Невозможно отправить СМС</source>
        <translation>Cannot send SMS</translation>
    </message>
    <message>
        <source>Неисправности, о которых сообщает реле с типом «Неисправность в системе». Флажки доступны, пока хотя бы одно реле имеет этот тип</source>
        <translation>The troubles that a relay of type &quot;System trouble&quot; reports. The boxes can be set while at least one relay has that type</translation>
    </message>
</context>
<context>
    <name>TAllTechnicalZoneNamesEditorFrame</name>
    <message>
        <source>Названия технических зон</source>
        <translation>Technical zone names</translation>
    </message>
    <message>
        <source>Зоны на клавиатуре Satel</source>
        <translation>Zones on the Satel keypad</translation>
    </message>
</context>
<context>
    <name>TAllZonesEditorFrame</name>
    <message>
        <source>Не задано название используемой зоны </source>
        <translation>No name is set for the used zone </translation>
    </message>
    <message>
        <source>Зоны на клавиатуре Satel</source>
        <translation>Zones on the Satel keypad</translation>
    </message>
</context>
<context>
    <name>TBlockComparer</name>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>часы</source>
        <translation>hours</translation>
    </message>
    <message>
        <source>минуты</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>Флаги централи</source>
        <translation>Control panel flags</translation>
    </message>
    <message>
        <source>Флаги событий доступа</source>
        <translation>Access event flags</translation>
    </message>
    <message>
        <source>Блок %1: байты, которых не показывает ни одно поле</source>
        <translation>Block %1: bytes that no field shows</translation>
    </message>
    <message>
        <source>Байты записи 96–127</source>
        <translation>Record bytes 96–127</translation>
    </message>
    <message>
        <source>Записи %1–%2 после последнего пользователя</source>
        <translation>Records %1–%2 after the last user</translation>
    </message>
    <message>
        <source>пусто</source>
        <translation>blank</translation>
    </message>
    <message>
        <source>данные</source>
        <translation>data</translation>
    </message>
</context>
<context>
    <name>TDeviceOperations</name>
    <message>
        <source>Ошибка при чтении EEPROM по адресу 0x%6.6x: <byte value="xd"/>
%s</source>
        <translation>Error reading EEPROM at address 0x%6.6x: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Ошибка при проверке EEPROM по адресу 0x%6.6x: <byte value="xd"/>
%s</source>
        <translation>Error checking EEPROM at address 0x%6.6x: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Не совпадает CRC блока EEPROM длиной %d по адресу 0x%6.6x: <byte value="xd"/>
Ожидается 0x%4.4x, получено 0x%4.4x</source>
        <translation>CRC mismatch of the EEPROM block of %d bytes at address 0x%6.6x: <byte value="xd"/>
Expected 0x%4.4x, received 0x%4.4x</translation>
    </message>
    <message>
        <source>Ошибка при записи EEPROM по адресу 0x%6.6x: <byte value="xd"/>
%s</source>
        <translation>Error writing EEPROM at address 0x%6.6x: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Ошибка при стирании EEPROM по адресу 0x%6.6x: <byte value="xd"/>
%s</source>
        <translation>Error erasing EEPROM at address 0x%6.6x: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Ошибка при определении типа устройства: <byte value="xd"/>
%s</source>
        <translation>Error determining the device type: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Ошибка при определении типа клавиатуры: <byte value="xd"/>
%s</source>
        <translation>Error determining the keypad type: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Устройство типа 0x%.4X не поддерживается.</source>
        <translation>Device type 0x%.4X is not supported.</translation>
    </message>
    <message>
        <source>Ошибка при чтении серийного номера: <byte value="xd"/>
%s</source>
        <translation>Error reading the serial number: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Ошибка аутентификации: <byte value="xd"/>
%s</source>
        <translation>Authentication error: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Неизвестный</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Будет изменен %s.<byte value="xd"/>
Старое значение: %s<byte value="xd"/>
Новое  значение: %s</source>
        <translation>The %s will be changed.<byte value="xd"/>
Old value: %s<byte value="xd"/>
New value: %s</translation>
    </message>
    <message>
        <source>Ошибка проверки %s.<byte value="xd"/>
Запрошено байт: 0x%x<byte value="xd"/>
Прочитано байт: 0x%x</source>
        <translation>Error checking the %s.<byte value="xd"/>
Bytes requested: 0x%x<byte value="xd"/>
Bytes read: 0x%x</translation>
    </message>
    <message>
        <source>Запрошено байт: 0x%x<byte value="xd"/>
Прочитано байт: 0x%x</source>
        <translation>Bytes requested: 0x%x<byte value="xd"/>
Bytes read: 0x%x</translation>
    </message>
    <message>
        <source>Ошибка при установке текущей даты и времени: <byte value="xd"/>
%s</source>
        <translation>Error setting the current date and time: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Ошибка при перезапуске устройства: <byte value="xd"/>
%s</source>
        <translation>Error restarting the device: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Ошибка при чтении границ журнала: <byte value="xd"/>
%s</source>
        <translation>Error reading the event log boundaries: <byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>номер СМС-центра</source>
        <translation>SMS centre number</translation>
    </message>
    <message>
        <source>USSD запрос баланса</source>
        <translation>USSD balance request</translation>
    </message>
    <message>
        <source>номера СМС-центра</source>
        <translation>SMS centre number</translation>
    </message>
    <message>
        <source>USSD запроса баланса</source>
        <translation>USSD balance request</translation>
    </message>
    <message>
        <source>Число записей журнала должно быть от 1 до %d, задано %d.</source>
        <translation>The number of event log records must be 1 to %d; %d was given.</translation>
    </message>
    <message>
        <source>Порт %s занят другой программой. Закройте программу, которая его использует (терминал, другой конфигуратор), и повторите операцию.</source>
        <translation>Port %s is in use by another program. Close the program that uses it (a terminal, another configurator) and try again.</translation>
    </message>
    <message>
        <source>Нет прав на открытие порта %s. Добавьте пользователя в группу dialout (sudo usermod -aG dialout $USER), войдите в систему заново и повторите операцию.</source>
        <translation>No permission to open port %s. Add your user to the dialout group (sudo usermod -aG dialout $USER), log in again and try again.</translation>
    </message>
    <message>
        <source>Нет прав на открытие порта %s: %s</source>
        <translation>No permission to open port %s: %s</translation>
    </message>
    <message>
        <source>Порт %s не найден. Проверьте, что кабель или USB-адаптер контроллера подключён, и выберите порт заново.</source>
        <translation>Port %s was not found. Check that the controller&apos;s cable or USB adapter is connected and choose the port again.</translation>
    </message>
    <message>
        <source>Не удалось открыть порт %s: %s</source>
        <translation>Cannot open port %s: %s</translation>
    </message>
    <message>
        <source>Память контроллера пуста: пользователей доступа нет.</source>
        <translation>The controller's memory is blank: there are no access users.</translation>
    </message>
    <message>
        <source>Число пользователей доступа в контроллере %d больше %d; прочитаны первые %d.</source>
        <translation>The controller holds %d access users, more than %d; the first %d were read.</translation>
    </message>
    <message>
        <source>Не удалось сохранить снимок памяти контроллера в файл %s: %s<byte value="xd"/>
Операция выполнена; следующая запись в контроллер может занять больше времени.</source>
        <translation>Could not save the image of the controller's memory to the file %s: %s<byte value="xd"/>
The operation was completed; the next upload may take longer.</translation>
    </message>
</context>
<context>
    <name>TEventLogFrame</name>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Событие</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Зона</source>
        <translation>Zone</translation>
    </message>
    <message>
        <source>Примечание</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Количество событий</source>
        <translation>Number of events</translation>
    </message>
    <message>
        <source>Вычитать журнал</source>
        <translation>Read the log</translation>
    </message>
    <message>
        <source>To Excel...</source>
        <translation>To Excel...</translation>
    </message>
    <message>
        <source>Сколько последних событий журнала вычитать из контроллера (1–%1)</source>
        <translation>How many of the newest events to read from the controller's log (1–%1)</translation>
    </message>
    <message>
        <source>только новые</source>
        <translation>new only</translation>
    </message>
    <message>
        <source>Вычитать только события, записанные после последнего чтения журнала этого устройства; в первый раз — заданное количество</source>
        <translation>Read only the events written since this device's log was last read; the first time, the number given</translation>
    </message>
</context>
<context>
    <name>TGprsSettingsFrame</name>
    <message>
        <source>Включить GPRS</source>
        <translation>Enable GPRS</translation>
    </message>
    <message>
        <source>GPRS APN</source>
        <translation>GPRS APN</translation>
    </message>
    <message>
        <source>Логин</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Показать</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Включить отправку событий на сервер</source>
        <translation>Send events to the server</translation>
    </message>
    <message>
        <source>Сервер событий</source>
        <translation>Event server</translation>
    </message>
</context>
<context>
    <name>TKeyChainEditorFrame</name>
    <message>
        <source>Код карты/брелока</source>
        <translation>Card/keychain code</translation>
    </message>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Без владельца</source>
        <translation>No owner</translation>
    </message>
</context>
<context>
    <name>TNolt</name>
    <message>
        <source>порт закрыт</source>
        <translation>the port is closed</translation>
    </message>
    <message>
        <source>Не удалось передать данные в порт %s: %s</source>
        <translation>Cannot send data to port %s: %s</translation>
    </message>
    <message>
        <source>Связь с устройством через порт %s потеряна: устройство выключено или отсоединено (кабель, USB-адаптер). Проверьте подключение и повторите операцию.</source>
        <translation>The connection to the device on port %s was lost: the device is switched off or disconnected (cable, USB adapter). Check the connection and repeat the operation.</translation>
    </message>
</context>
<context>
    <name>TRelayEditorFrame</name>
    <message>
        <source>Не используется</source>
        <translation>Not used</translation>
    </message>
    <message>
        <source>Сигнализация взлома (BURGLARY)</source>
        <translation>Burglary alarm (BURGLARY)</translation>
    </message>
    <message>
        <source>Сигнализация пожара/взлома (FIRE/BURGLARY)</source>
        <translation>Fire/burglary alarm (FIRE/BURGLARY)</translation>
    </message>
    <message>
        <source>Сигнализация пожара (FIRE)</source>
        <translation>Fire alarm (FIRE)</translation>
    </message>
    <message>
        <source>Режим взятия под охрану (идет задержка на вход/выход)</source>
        <translation>Arming mode (entry/exit delay running)</translation>
    </message>
    <message>
        <source>Готов к взятию под охрану(READY)</source>
        <translation>Ready to arm (READY)</translation>
    </message>
    <message>
        <source>Состояние взятия под охрану</source>
        <translation>Armed state</translation>
    </message>
    <message>
        <source>Состояние полного взятия под охрану</source>
        <translation>Fully armed state</translation>
    </message>
    <message>
        <source>Состояние частичного взятия под охрану</source>
        <translation>Partly armed state</translation>
    </message>
    <message>
        <source>Управление мобильным телефоном/клавиатурой</source>
        <translation>Control by mobile phone/keypad</translation>
    </message>
    <message>
        <source>Следование выходу сирены</source>
        <translation>Follows the siren output</translation>
    </message>
    <message>
        <source>Неисправность в системе</source>
        <translation>System trouble</translation>
    </message>
    <message>
        <source>Замок / Защелка</source>
        <translation>Lock / latch</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Группа 1</source>
        <translation>Group 1</translation>
    </message>
    <message>
        <source>Группа 2</source>
        <translation>Group 2</translation>
    </message>
    <message>
        <source>Инверсия выхода</source>
        <translation>Inverted output</translation>
    </message>
</context>
<context>
    <name>TTechnicalZoneNameFrame</name>
    <message>
        <source>Обрыв</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Норма</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Замыкание</source>
        <translation>Short</translation>
    </message>
</context>
<context>
    <name>TTimeSettingsFrame</name>
    <message>
        <source>Пароль инженера</source>
        <translation>Engineer password</translation>
    </message>
    <message>
        <source>Номер SMS-центра</source>
        <translation>SMS centre number</translation>
    </message>
    <message>
        <source>USSD-запрос баланса</source>
        <translation>USSD balance request</translation>
    </message>
    <message>
        <source>Минимальный баланс</source>
        <translation>Minimal balance</translation>
    </message>
    <message>
        <source>Серийный номер клавиатуры Paradox</source>
        <translation>Paradox keypad serial number</translation>
    </message>
    <message>
        <source>сек</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Время входа для группы 1</source>
        <translation>Entry time of group 1</translation>
    </message>
    <message>
        <source>Время выхода для группы 1</source>
        <translation>Exit time of group 1</translation>
    </message>
    <message>
        <source>Время входа для группы 2</source>
        <translation>Entry time of group 2</translation>
    </message>
    <message>
        <source>Время выхода для группы 2</source>
        <translation>Exit time of group 2</translation>
    </message>
    <message>
        <source>Время сирены</source>
        <translation>Siren time</translation>
    </message>
    <message>
        <source>Задержка передачи &quot;отсутствие 220В&quot;</source>
        <translation>Delay of the &quot;no 220V&quot; report</translation>
    </message>
    <message>
        <source>мин</source>
        <translation>min</translation>
    </message>
    <message>
        <source>Счетчик переполнения тревог</source>
        <translation>Alarm overflow counter</translation>
    </message>
    <message>
        <source>Порог температуры 1</source>
        <translation>Temperature threshold 1</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>Порог температуры 2</source>
        <translation>Temperature threshold 2</translation>
    </message>
    <message>
        <source>Суточный лимит СМС</source>
        <translation>Daily SMS limit</translation>
    </message>
    <message>
        <source>Быстрый выход</source>
        <translation>Quick exit</translation>
    </message>
    <message>
        <source>Звуковой сигнал при задержке на выход</source>
        <translation>Beep during exit delay</translation>
    </message>
    <message>
        <source>Звуковой сигнал при задержке на вход</source>
        <translation>Beep during entry delay</translation>
    </message>
    <message>
        <source>Звуковой сигнал при неисправности</source>
        <translation>Beep on trouble</translation>
    </message>
    <message>
        <source>Сигнал сирены при снятии с охраны после тревоги</source>
        <translation>Siren signal when disarming after an alarm</translation>
    </message>
    <message>
        <source>Запрет взятия под охрану без питания</source>
        <translation>No arming without mains power</translation>
    </message>
    <message>
        <source>Подтверждение взятия под охрану сиреной</source>
        <translation>Confirm arming with the siren</translation>
    </message>
    <message>
        <source>СМС при неудачной постановке</source>
        <translation>SMS on failed arming</translation>
    </message>
    <message>
        <source>Принимать звонки с неизвестных номеров</source>
        <translation>Accept calls from unknown numbers</translation>
    </message>
    <message>
        <source>Использовать пароль инженера</source>
        <translation>Use the engineer password</translation>
    </message>
    <message>
        <source>Состояние тех.зон только при взятой под охрану системе</source>
        <translation>Technical zone states only while the system is armed</translation>
    </message>
    <message>
        <source>Использовать датчик прохода</source>
        <translation>Use the passage sensor</translation>
    </message>
    <message>
        <source>Событие &quot;Доступ предоставлен&quot;</source>
        <translation>Event &quot;Access granted&quot;</translation>
    </message>
    <message>
        <source>Событие &quot;Не входили&quot;</source>
        <translation>Event &quot;Did not enter&quot;</translation>
    </message>
</context>
<context>
    <name>TUserEditorFrame</name>
    <message>
        <source>Номер телефона</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>Имя пользователя</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Код карты/брелока</source>
        <translation>Card/keychain code</translation>
    </message>
    <message>
        <source>Звуковой файл</source>
        <translation>Sound file</translation>
    </message>
    <message>
        <source>Флаги пользователя</source>
        <translation>User flags</translation>
    </message>
    <message>
        <source>Группа пользователя</source>
        <translation>User group</translation>
    </message>
    <message>
        <source>Группа 1</source>
        <translation>Group 1</translation>
    </message>
    <message>
        <source>Группа 2</source>
        <translation>Group 2</translation>
    </message>
    <message>
        <source>Язык исходящих SMS</source>
        <translation>Language of outgoing SMS</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>Английский</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Передавать информацию о Группе 1</source>
        <translation>Report on group 1</translation>
    </message>
    <message>
        <source>Передавать информацию о Группе 2</source>
        <translation>Report on group 2</translation>
    </message>
    <message>
        <source>Реакция на звонок без пароля</source>
        <translation>Reaction to a call without password</translation>
    </message>
    <message>
        <source>не используется</source>
        <translation>not used</translation>
    </message>
    <message>
        <source>постановка</source>
        <translation>arm</translation>
    </message>
    <message>
        <source>снятие</source>
        <translation>disarm</translation>
    </message>
    <message>
        <source>постановка/снятие</source>
        <translation>arm/disarm</translation>
    </message>
    <message>
        <source>активация выхода</source>
        <translation>activate the output</translation>
    </message>
    <message>
        <source>прослушивание помещения</source>
        <translation>listen in</translation>
    </message>
    <message>
        <source>запрос статуса системы</source>
        <translation>system status request</translation>
    </message>
    <message>
        <source>Тревоги</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>Восстановления</source>
        <translation>Restorals</translation>
    </message>
    <message>
        <source>Постановки / снятия</source>
        <translation>Arming / disarming</translation>
    </message>
    <message>
        <source>Неисправности</source>
        <translation>Troubles</translation>
    </message>
    <message>
        <source>Системные события</source>
        <translation>System events</translation>
    </message>
    <message>
        <source>Доступ</source>
        <translation>Access</translation>
    </message>
    <message>
        <source>Передаваемые события SMS</source>
        <translation>Events sent by SMS</translation>
    </message>
    <message>
        <source>Передаваемые события VOICE</source>
        <translation>Events sent by VOICE</translation>
    </message>
    <message>
        <source>Управление централью по СМС</source>
        <translation>Control by SMS</translation>
    </message>
    <message>
        <source>Управление по СМС</source>
        <translation>SMS control</translation>
    </message>
    <message>
        <source>Разрешено: Информационные запросы (баланс, статус)</source>
        <translation>Allowed: information requests (balance, status)</translation>
    </message>
    <message>
        <source>Разрешено: Управляющие запросы  (управл. Выходами, пополн. Балан.)</source>
        <translation>Allowed: control requests (outputs, balance top-up)</translation>
    </message>
    <message>
        <source>Разрешено: Админ (Замена телефонных номеров других пользователей)</source>
        <translation>Allowed: admin (replacing other users&apos; phone numbers)</translation>
    </message>
    <message>
        <source>Управление централью звонком</source>
        <translation>Control by call</translation>
    </message>
    <message>
        <source>Управление входящим звонком</source>
        <translation>Incoming call control</translation>
    </message>
    <message>
        <source>Разрешено: Постановки</source>
        <translation>Allowed: arming</translation>
    </message>
    <message>
        <source>Разрешено: Снятия</source>
        <translation>Allowed: disarming</translation>
    </message>
</context>
<context>
    <name>TZoneEditorFrame</name>
    <message>
        <source>Не используется</source>
        <translation>Not used</translation>
    </message>
    <message>
        <source>С задержкой на вход/выход</source>
        <translation>Entry/exit delay</translation>
    </message>
    <message>
        <source>Коридор. Зона нарушаемая после входа на обект</source>
        <translation>Corridor. Zone violated after entering the premises</translation>
    </message>
    <message>
        <source>Внутренняя. Не ставится под охрану в режиме &quot;остаюсь дома&quot;</source>
        <translation>Interior. Not armed in the &quot;stay at home&quot; mode</translation>
    </message>
    <message>
        <source>Внутренний коридор. Не ставится под охрану в режиме &quot;остаюсь дома&quot;</source>
        <translation>Interior corridor. Not armed in the &quot;stay at home&quot; mode</translation>
    </message>
    <message>
        <source>Мгновенная</source>
        <translation>Instant</translation>
    </message>
    <message>
        <source>Пожарная</source>
        <translation>Fire</translation>
    </message>
    <message>
        <source>24 часовая с сиреной</source>
        <translation>24-hour with siren</translation>
    </message>
    <message>
        <source>24 часовая без сирены</source>
        <translation>24-hour without siren</translation>
    </message>
    <message>
        <source>Техническая (3 состояния)</source>
        <translation>Technical (3 states)</translation>
    </message>
    <message>
        <source>Постановка/снятие кнопкой</source>
        <translation>Arm/disarm by button</translation>
    </message>
    <message>
        <source>Постановка кнопкой</source>
        <translation>Arm by button</translation>
    </message>
    <message>
        <source>Cнятие кнопкой</source>
        <translation>Disarm by button</translation>
    </message>
    <message>
        <source>Контроль сети 220 вольт</source>
        <translation>220 V mains monitoring</translation>
    </message>
    <message>
        <source>Контроль аккумуляторной батареи</source>
        <translation>Battery monitoring</translation>
    </message>
    <message>
        <source>Кнопка выхода</source>
        <translation>Exit button</translation>
    </message>
    <message>
        <source>Датчик прохода</source>
        <translation>Passage sensor</translation>
    </message>
    <message>
        <source>Группа 1</source>
        <translation>Group 1</translation>
    </message>
    <message>
        <source>Группа 2</source>
        <translation>Group 2</translation>
    </message>
</context>
<context>
    <name>TfrmCompare</name>
    <message>
        <source>Вкладка</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Поле</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>В проекте</source>
        <translation>In the project</translation>
    </message>
    <message>
        <source>В устройстве</source>
        <translation>In the device</translation>
    </message>
    <message>
        <source>Устройство хранит проект: отправка ничего не изменит.</source>
        <translation>The device holds the project: writing would change nothing.</translation>
    </message>
    <message>
        <source>Отправка изменит в устройстве значений: %d.</source>
        <translation>Writing will change %d values in the device.</translation>
    </message>
    <message>
        <source>Значений, которые изменит отправка: %d.</source>
        <translation>Values that writing would change: %d.</translation>
    </message>
    <message>
        <source>Фильтр</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Отправить в устройство</source>
        <translation>Write to device</translation>
    </message>
    <message>
        <source>Взять значения устройства</source>
        <translation>Take the device's values</translation>
    </message>
    <message>
        <source>Заменить проект в окне тем, что хранит устройство, как это делает &quot;Вычитать из устройства&quot;</source>
        <translation>Replace the project in the window with what the device holds, as &quot;Read from device&quot; does</translation>
    </message>
    <message>
        <source>Не отправлять</source>
        <translation>Do not write</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TFullUploadCheckBox</name>
    <message>
        <source>Полная запись</source>
        <translation>Full write</translation>
    </message>
    <message>
        <source>Записать в устройство всю конфигурацию, не пропуская то, что в нём уже есть</source>
        <translation>Write the whole configuration into the device, also what it holds already</translation>
    </message>
</context>
<context>
    <name>TfrmEnrollCard</name>
    <message>
        <source>Поднесите карту или брелок к считывателю...</source>
        <translation>Hold the card or keychain to the reader...</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Регистрация карты/брелока</source>
        <translation>Card/keychain enrolment</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Сравнить с устройством</source>
        <translation>Compare with device</translation>
    </message>
    <message>
        <source>Показывать изменения перед отправкой</source>
        <translation>Show changes before writing</translation>
    </message>
    <message>
        <source>Устройство хранит проект</source>
        <translation>The device holds the project</translation>
    </message>
    <message>
        <source>Отличий от устройства: %d</source>
        <translation>Differences from the device: %d</translation>
    </message>
    <message>
        <source>без имени</source>
        <translation>untitled</translation>
    </message>
    <message>
        <source>Проект %s изменён. Сохранить изменения?</source>
        <translation>The project %s has been changed. Save the changes?</translation>
    </message>
    <message>
        <source>Файл сохранён: %s</source>
        <translation>File saved: %s</translation>
    </message>
    <message>
        <source>Файл сохранён: %s

Ни одна программа не открыла его: на этом компьютере не назначена программа для таких файлов.</source>
        <translation>File saved: %s

No program opened it: no program for such files is set up on this computer.</translation>
    </message>
    <message>
        <source>Открыть папку</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>Конфигуратор QXR5148</source>
        <translation>QXR5148 Configurator</translation>
    </message>
    <message>
        <source>Конфигуратор QXR5148 v1.51</source>
        <translation>QXR5148 Configurator v1.51</translation>
    </message>
    <message>
        <source>Загрузить проект</source>
        <translation>Load project</translation>
    </message>
    <message>
        <source>Сохранить проект</source>
        <translation>Save project</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>Отправить в устройство</source>
        <translation>Write to device</translation>
    </message>
    <message>
        <source>Вычитать из устройства</source>
        <translation>Read from device</translation>
    </message>
    <message>
        <source>Тип устройства</source>
        <translation>Device type</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Тип клавиатуры</source>
        <translation>Keypad type</translation>
    </message>
    <message>
        <source>Серийный номер</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Дата выпуска</source>
        <translation>Issue date</translation>
    </message>
    <message>
        <source>CRC текстов</source>
        <translation>Texts CRC</translation>
    </message>
    <message>
        <source>CRC звука</source>
        <translation>Sound CRC</translation>
    </message>
    <message>
        <source>Группа 1</source>
        <translation>Group 1</translation>
    </message>
    <message>
        <source>Группа 2</source>
        <translation>Group 2</translation>
    </message>
    <message>
        <source> Доступ</source>
        <translation> Access</translation>
    </message>
    <message>
        <source> Точки </source>
        <translation> Points </translation>
    </message>
    <message>
        <source> Пользователи</source>
        <translation> Users</translation>
    </message>
    <message>
        <source> Брелоки </source>
        <translation> Keychains </translation>
    </message>
    <message>
        <source> Зоны </source>
        <translation> Zones </translation>
    </message>
    <message>
        <source> Техзоны </source>
        <translation> Tech zones </translation>
    </message>
    <message>
        <source> Реле </source>
        <translation> Relays </translation>
    </message>
    <message>
        <source> Разное </source>
        <translation> Miscellaneous </translation>
    </message>
    <message>
        <source> Журнал событий </source>
        <translation> Event log </translation>
    </message>
    <message>
        <source>Не выбран COM-порт</source>
        <translation>No COM port selected</translation>
    </message>
    <message>
        <source>Не выбрана скорость COM-порта</source>
        <translation>No COM port baud rate selected</translation>
    </message>
    <message>
        <source>Файлы проектов NOLT (*.nlt)</source>
        <translation>NOLT project files (*.nlt)</translation>
    </message>
    <message>
        <source>Все файлы (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Введенный пароль совпадает с паролем другого пользователя или инженера. Пожалуйста, введите другой пароль</source>
        <translation>The password entered is the same as another user&apos;s or the engineer&apos;s. Please enter another password</translation>
    </message>
    <message>
        <source>Введенный код совпадает с кодом другого пользователя. Пожалуйста, введите другой код</source>
        <translation>The code entered is the same as another user&apos;s. Please enter another code</translation>
    </message>
    <message>
        <source>Число пользователей доступа в проекте вне пределов 0..%d; загружено %d.</source>
        <translation>The number of access users in the project is outside 0..%d; %d were loaded.</translation>
    </message>
    <message>
        <source>Вычитать журнал</source>
        <translation>Read the log</translation>
    </message>
    <message>
        <source>Книга Excel (*.xlsx)</source>
        <translation>Excel workbook (*.xlsx)</translation>
    </message>
    <message>
        <source>Текст с разделителями (*.csv)</source>
        <translation>Delimited text (*.csv)</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл настроек %s; программа запущена с настройками по умолчанию. Пока файл не исправлен или не удалён, записать в него настройки нельзя.</source>
        <translation>The settings file %s could not be read; the program has started with the default settings. Until the file is repaired or removed, no settings can be written to it.</translation>
    </message>
    <message>
        <source>Файл проекта %s не найден. Проект не загружен, открытый проект не изменён.</source>
        <translation>Project file %s was not found. The project was not loaded; the open project is unchanged.</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл %s, поэтому проект в него не сохранён. Файл не изменён.</source>
        <translation>File %s could not be read, so the project was not saved to it. The file is unchanged.</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл проекта %s. Проект не загружен, открытый проект не изменён.</source>
        <translation>Project file %s could not be read. The project was not loaded; the open project is unchanged.</translation>
    </message>
    <message>
        <source>Файл %s слишком велик для проекта (больше %d байт, %d строк или %d разделов), поэтому проект в него не сохранён. Файл не изменён.</source>
        <translation>File %s is too large for a project (more than %d bytes, %d lines or %d sections), so the project was not saved to it. The file is unchanged.</translation>
    </message>
    <message>
        <source>Файл %s слишком велик для проекта (больше %d байт, %d строк или %d разделов). Проект не загружен, открытый проект не изменён.</source>
        <translation>File %s is too large for a project (more than %d bytes, %d lines or %d sections). The project was not loaded; the open project is unchanged.</translation>
    </message>
    <message>
        <source>Недопустимые значения в проекте (%d) заменены значениями по умолчанию или ближайшими допустимыми: %s.</source>
        <translation>Invalid values in the project (%d) were replaced with defaults or the nearest valid values: %s.</translation>
    </message>
    <message>
        <source>Проект сохранён: %s</source>
        <translation>Project saved: %s</translation>
    </message>
    <message>
        <source>Вариант контроллера, как его назвал сам контроллер</source>
        <translation>The controller's variant, as the controller names itself</translation>
    </message>
    <message>
        <source>Версия встроенной программы контроллера</source>
        <translation>The version of the controller's firmware</translation>
    </message>
    <message>
        <source>Клавиатура, подключённая к контроллеру. С клавиатурой SATEL зоны, техзоны и раздел «Разное» показывают её раскладку</source>
        <translation>The keypad connected to the controller. With a SATEL keypad the zones, technical zones and miscellaneous tabs show its layout</translation>
    </message>
    <message>
        <source>Серийный номер контроллера; после вычитывания он входит в имя проекта</source>
        <translation>The controller's serial number; after a download it is part of the project name</translation>
    </message>
    <message>
        <source>Дата выпуска контроллера</source>
        <translation>The controller's date of manufacture</translation>
    </message>
    <message>
        <source>Контрольная сумма голосовых текстов, записанных в контроллер</source>
        <translation>Checksum of the voice texts stored in the controller</translation>
    </message>
    <message>
        <source>Контрольная сумма звуков, записанных в контроллер</source>
        <translation>Checksum of the sounds stored in the controller</translation>
    </message>
    <message>
        <source>Время последней смены состояния группы</source>
        <translation>Time of the group's last change of state</translation>
    </message>
    <message>
        <source>Состояние группы после этой смены</source>
        <translation>The group's state after that change</translation>
    </message>
    <message>
        <source>Кто или что сменило состояние группы</source>
        <translation>Who or what changed the group's state</translation>
    </message>
    <message>
        <source>Списки пользователей (*.xlsx *.ods *.xls *.csv);;Книги Excel (*.xlsx *.xls);;Таблицы OpenDocument (*.ods);;Текст с разделителями (*.csv);;Все файлы (*)</source>
        <translation>User lists (*.xlsx *.ods *.xls *.csv);;Excel workbooks (*.xlsx *.xls);;OpenDocument spreadsheets (*.ods);;Delimited text (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>Файл %s не является файлом проекта. Проект не загружен, открытый проект не изменён.</source>
        <translation>The file %s is not a project file. The project was not loaded; the open project is unchanged.</translation>
    </message>
    <message>
        <source>Настройки не сохранены: %s</source>
        <translation>Settings not saved: %s</translation>
    </message>
</context>
<context>
    <name>TWindowState</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TPortComboBox</name>
    <message>
        <source>Последовательный порт, к которому подключён контроллер (кабель или USB-адаптер), или сетевой порт сервера последовательных портов. Список обновляется при каждом открытии.</source>
        <translation>The serial port the controller is connected to (cable or USB adapter), or a network port of a serial device server. The list is read again each time it is opened.</translation>
    </message>
    <message>
        <source>Другой порт</source>
        <translation>Other port</translation>
    </message>
    <message>
        <source>Имя порта, например /dev/ttyUSB0, /dev/pts/7 или COM7,
или адрес сетевого порта:</source>
        <translation>Port name, e.g. /dev/ttyUSB0, /dev/pts/7 or COM7,
or the address of a network port:</translation>
    </message>
    <message>
        <source>%1 (нет в системе)</source>
        <translation>%1 (not present)</translation>
    </message>
    <message>
        <source>Другой порт...</source>
        <translation>Other port...</translation>
    </message>
    <message>
        <source>Сетевой порт...</source>
        <translation>Network port...</translation>
    </message>
    <message>
        <source>Порт %1 из настроек сейчас не найден; выбран порт %2 из командной строки.</source>
        <translation>The port %1 from the settings is not present now; the port %2 from the command line is chosen.</translation>
    </message>
    <message>
        <source>Выбран порт %1 из командной строки; порт %2 из настроек остался в списке.</source>
        <translation>Port %1 from the command line is chosen; port %2 from the settings stays in the list.</translation>
    </message>
    <message>
        <source>Порт %1 из настроек сейчас не найден; он оставлен выбранным. Подключите устройство или выберите в списке другой порт.</source>
        <translation>The port %1 from the settings is not present now; it stays chosen. Connect the device or choose another port in the list.</translation>
    </message>
</context>
<context>
    <name>TNetworkPortDialog</name>
    <message>
        <source>Сетевой порт</source>
        <translation>Network port</translation>
    </message>
    <message>
        <source>Telnet с управлением портом (rfc2217://)</source>
        <translation>Telnet with com port control (rfc2217://)</translation>
    </message>
    <message>
        <source>TCP без протокола (socket://)</source>
        <translation>Plain TCP (socket://)</translation>
    </message>
    <message>
        <source>имя или IP-адрес сервера</source>
        <translation>name or IP address of the server</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Порт TCP</source>
        <translation>TCP port</translation>
    </message>
    <message>
        <source>Связь не шифруется. Через чужую сеть подключайтесь через SSH-туннель.</source>
        <translation>The connection is not encrypted. Across a network you do not trust, connect through an SSH tunnel.</translation>
    </message>
    <message>
        <source>Укажите адрес сервера.</source>
        <translation>Enter the server's address.</translation>
    </message>
</context>
<context>
    <name>TNetworkPort</name>
    <message>
        <source>Неверный адрес сетевого порта «%1»: нужен вид socket://АДРЕС:ПОРТ или rfc2217://АДРЕС:ПОРТ (порт от 1 до 65535).</source>
        <translation>Bad network port address «%1»: it must read socket://HOST:PORT or rfc2217://HOST:PORT (port 1 to 65535).</translation>
    </message>
    <message>
        <source>Подключение к %1 прервано.</source>
        <translation>Connecting to %1 was cancelled.</translation>
    </message>
    <message>
        <source>Сервер портов %1 не подтвердил настройки: %2; связь идёт с его настройками.</source>
        <translation>The serial device server %1 did not confirm the settings: %2; the link goes on with its own settings.</translation>
    </message>
    <message>
        <source>Не удалось передать данные в порт %1: порт закрыт</source>
        <translation>Cannot send data to the port %1: the port is closed</translation>
    </message>
    <message>
        <source>Не удалось передать данные в порт %1: %2</source>
        <translation>Cannot send data to the port %1: %2</translation>
    </message>
    <message>
        <source>Связь с устройством через сетевой порт %1 потеряна: соединение закрыто сервером портов или сетью. Проверьте подключение и повторите операцию.</source>
        <translation>The connection to the device through the network port %1 was lost: the serial device server or the network closed it. Check the connection and repeat the operation.</translation>
    </message>
    <message>
        <source>Не удалось подключиться к %1: узел «%2» не найден. Проверьте имя или адрес сервера портов.</source>
        <translation>Cannot connect to %1: no host «%2» was found. Check the name or address of the serial device server.</translation>
    </message>
    <message>
        <source>Не удалось подключиться к %1: узел %2 не принимает соединения на порту %3. Проверьте номер порта и что сервер портов запущен.</source>
        <translation>Cannot connect to %1: the host %2 refuses connections on port %3. Check the port number and that the serial device server is running.</translation>
    </message>
    <message>
        <source>Не удалось подключиться к %1: узел %2 не ответил за %3 с. Проверьте адрес, сеть и сервер портов.</source>
        <translation>Cannot connect to %1: the host %2 did not answer within %3 s. Check the address, the network and the serial device server.</translation>
    </message>
    <message>
        <source>Не удалось подключиться к %1: %2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
</context>
<context>
    <name>TComPortControl</name>
    <message>
        <source>скорость %1</source>
        <translation>baud rate %1</translation>
    </message>
    <message>
        <source>бит данных %1</source>
        <translation>%1 data bits</translation>
    </message>
    <message>
        <source>без чётности</source>
        <translation>no parity</translation>
    </message>
    <message>
        <source>чётность %1</source>
        <translation>parity %1</translation>
    </message>
    <message>
        <source>стоповых бит %1</source>
        <translation>%1 stop bits</translation>
    </message>
    <message>
        <source>DTR выключен</source>
        <translation>DTR off</translation>
    </message>
    <message>
        <source>RTS выключен</source>
        <translation>RTS off</translation>
    </message>
    <message>
        <source>без управления потоком</source>
        <translation>no flow control</translation>
    </message>
    <message>
        <source>управление потоком %1</source>
        <translation>flow control %1</translation>
    </message>
    <message>
        <source>двоичный режим</source>
        <translation>binary mode</translation>
    </message>
    <message>
        <source>управление портом (RFC 2217)</source>
        <translation>com port control (RFC 2217)</translation>
    </message>
</context>
<context>
    <name>TTimeLeft</name>
    <message>
        <source>Записано %1 %</source>
        <translation>Written %1 %</translation>
    </message>
    <message>
        <source>Вычитано %1 %</source>
        <translation>Read %1 %</translation>
    </message>
    <message>
        <source>Записано %1 % — осталось %2</source>
        <translation>Written %1 % — %2 left</translation>
    </message>
    <message>
        <source>Вычитано %1 % — осталось %2</source>
        <translation>Read %1 % — %2 left</translation>
    </message>
</context>
<context>
    <name>TCardEnroller</name>
    <message>
        <source>Считать код с карты или брелока, поднесённого к считывателю контроллера</source>
        <translation>Read the code of a card or keychain held to the controller's reader</translation>
    </message>
</context>
<context>
    <name>AccessUsersImport</name>
    <message>
        <source>%s «%s» длиннее %d символов, сокращено до «%s»</source>
        <translation>%s «%s» is longer than %d characters, shortened to «%s»</translation>
    </message>
    <message>
        <source>%s «%s»: больше %d цифр</source>
        <translation>%s «%s»: more than %d digits</translation>
    </message>
    <message>
        <source>%s «%s»: время вне суток, сохранено как есть</source>
        <translation>%s «%s»: a time outside the day, kept as it is</translation>
    </message>
    <message>
        <source>%s «%s»: допустимы только цифры и «+» в начале</source>
        <translation>%s «%s»: only digits and a leading «+» are allowed</translation>
    </message>
    <message>
        <source>%s «%s»: знаки, которых нет в кодировке Windows-1251, сохранены как «?»</source>
        <translation>%s «%s»: characters that Windows-1251 does not have are stored as «?»</translation>
    </message>
    <message>
        <source>%s «%s»: ожидается 8 знаков, на месте k цифра k или «x» (например 1x3xxxxx)</source>
        <translation>%s «%s»: 8 characters expected, at place k the digit k or «x» (for example 1x3xxxxx)</translation>
    </message>
    <message>
        <source>%s «%s»: ожидается время начала и конца в виде ЧЧ:ММ-ЧЧ:ММ</source>
        <translation>%s «%s»: start and end expected as HH:MM-HH:MM</translation>
    </message>
    <message>
        <source>%s «%s»: ожидается не больше %d шестнадцатеричных цифр (0-9, A-F)</source>
        <translation>%s «%s»: at most %d hexadecimal digits (0-9, A-F) expected</translation>
    </message>
    <message>
        <source>Не удалось открыть файл %s: %s</source>
        <translation>Could not open the file %s: %s</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл %s: %s</source>
        <translation>Could not read the file %s: %s</translation>
    </message>
    <message>
        <source>Пользователи из файла %s не импортированы, список пользователей не изменён:</source>
        <translation>The users of the file %s were not imported, the list of users is unchanged:</translation>
    </message>
    <message>
        <source>Файл %s слишком велик для списка пользователей (больше %d байт).</source>
        <translation>The file %s is too large for a list of users (more than %d bytes).</translation>
    </message>
    <message>
        <source>в файле %d пользователей, вместе с имеющимися %d это больше %d</source>
        <translation>the file holds %d users, with the existing %d that is more than %d</translation>
    </message>
    <message>
        <source>в файле %d пользователей, это больше %d</source>
        <translation>the file holds %d users, that is more than %d</translation>
    </message>
    <message>
        <source>в файле нет строки заголовков столбцов</source>
        <translation>the file has no line of column titles</translation>
    </message>
    <message>
        <source>нет ни одного известного заголовка столбца (%s); заголовки должны быть в одной из первых %d заполненных строк</source>
        <translation>no known column title (%s); the titles must be in one of the first %d filled rows</translation>
    </message>
    <message>
        <source>%s «%s»: ожидается «%s» или «%s»</source>
        <translation>%s «%s»: «%s» or «%s» expected</translation>
    </message>
    <message>
        <source>строки %s пропущены: в столбцах списка пользователей в них ничего нет</source>
        <translation>rows %s were left out: they hold nothing in the columns of the list of users</translation>
    </message>
    <message>
        <source> и ещё %d</source>
        <translation> and %d more</translation>
    </message>
    <message>
        <source>%s… (всего знаков: %d)</source>
        <translation>%s… (%d characters in all)</translation>
    </message>
    <message>
        <source>столбец «%s» встречается дважды</source>
        <translation>the column «%s» appears twice</translation>
    </message>
    <message>
        <source>строка %d: %s</source>
        <translation>row %d: %s</translation>
    </message>
    <message>
        <source>… и ещё %d</source>
        <translation>… and %d more</translation>
    </message>
    <message>
        <source>Импортировано пользователей: %d из файла %s</source>
        <translation>Users imported: %d from the file %s</translation>
    </message>
    <message>
        <source>Предупреждения:</source>
        <translation>Warnings:</translation>
    </message>
</context>
<context>
    <name>XlsxReader</name>
    <message>
        <source>Файл %s не удалось прочитать как книгу Excel (.xlsx): %s.</source>
        <translation>The file %s could not be read as an Excel workbook (.xlsx): %s.</translation>
    </message>
    <message>
        <source>в книге нет листа %s</source>
        <translation>the workbook has no sheet %s</translation>
    </message>
    <message>
        <source>ошибка XML в %s, строка %d: %s</source>
        <translation>XML error in %s, line %d: %s</translation>
    </message>
    <message>
        <source>строка %d: ссылка на отсутствующую строку %s</source>
        <translation>row %d: a reference to the missing string %s</translation>
    </message>
    <message>
        <source>строка %d: столбец за пределами листа</source>
        <translation>row %d: a column beyond the sheet</translation>
    </message>
    <message>
        <source>часть %s больше %d байт</source>
        <translation>the part %s is larger than %d bytes</translation>
    </message>
    <message>
        <source>строка %d: ошибка XML в %s (строка %d текста XML): %s</source>
        <translation>row %d: XML error in %s (line %d of the XML): %s</translation>
    </message>
</context>
<context>
    <name>CardHolders</name>
    <message>
        <source>Введенный код совпадает с кодом, который уже есть: %s. Пожалуйста, введите другой код</source>
        <translation>The code entered is already held by %s. Please enter another code</translation>
    </message>
    <message>
        <source>Всё равно отправить в устройство?</source>
        <translation>Upload to the device all the same?</translation>
    </message>
    <message>
        <source>Одна карта у нескольких держателей (%d); контроллер узнает по ней только первого:</source>
        <translation>One card with several holders (%d); the controller recognises only the first of them by it:</translation>
    </message>
    <message>
        <source>брелок %d (владелец %s)</source>
        <translation>keychain %d (owner %s)</translation>
    </message>
    <message>
        <source>брелок %d</source>
        <translation>keychain %d</translation>
    </message>
    <message>
        <source>код %s: %s и %s</source>
        <translation>code %s: %s and %s</translation>
    </message>
    <message>
        <source>пользователь %d «%s»</source>
        <translation>user %d «%s»</translation>
    </message>
    <message>
        <source>пользователь доступа %d «%s»</source>
        <translation>access user %d «%s»</translation>
    </message>
</context>
<context>
    <name>XlsxReader</name>
    <message>
        <source>формула без вычисленного значения</source>
        <translation>a formula without a calculated value</translation>
    </message>
    <message>
        <source>ошибка в ячейке (%s)</source>
        <translation>an error value in the cell (%s)</translation>
    </message>
</context>
<context>
    <name>AccessUsersImport</name>
    <message>
        <source>столбец %s («%s»): %s</source>
        <translation>column %s («%s»): %s</translation>
    </message>
    <message>
        <source>в тексте знак с кодом 0</source>
        <translation>the text holds a character of code 0</translation>
    </message>
    <message>
        <source>в файле нет ни одного пользователя</source>
        <translation>the file holds no users</translation>
    </message>
    <message>
        <source>Пользователей в списке: %d. Заменить их пользователями из файла %s (%d)?

Чтобы добавить пользователей после имеющихся, отметьте «Добавить к имеющимся».</source>
        <translation>Users in the list: %d. Replace them with the users of the file %s (%d)?

To add the users after those in the list, tick «Append to the list».</translation>
    </message>
    <message>
        <source>Импорт отменён, список пользователей не изменён.</source>
        <translation>Import cancelled, the list of users is unchanged.</translation>
    </message>
</context>
<context>
    <name>AccessUsersNumberCells</name>
    <message>
        <source>задайте столбцу текстовый формат и введите значения заново</source>
        <translation>give the column the text format and enter the values again</translation>
    </message>
    <message>
        <source>%s «%s» — число в экспоненциальной форме, набранный код карты потерян</source>
        <translation>%s «%s» is a number in exponent form, the typed card code is lost</translation>
    </message>
    <message>
        <source>%s «%s» — дробное или отрицательное число, а не код карты</source>
        <translation>%s «%s» is a fraction or a negative number, not a card code</translation>
    </message>
    <message>
        <source>%s «%s» — число длиннее %d цифр, а не код карты</source>
        <translation>%s «%s» is a number of more than %d digits, not a card code</translation>
    </message>
    <message>
        <source>%s «%s» — число, формат ячейки которого не удалось узнать</source>
        <translation>%s «%s» is a number whose cell format could not be learnt</translation>
    </message>
    <message>
        <source>телефоны в строках %s взяты из числовых ячеек: «+» в начале или ведущий ноль могли потеряться, проверьте их или %s</source>
        <translation>the phones in rows %s were taken from number cells: a leading «+» or zero may have been lost, check them or %s</translation>
    </message>
    <message>
        <source>коды карт в строках %s взяты из числовых ячеек и дополнены нулями до %d цифр, где их меньше: проверьте их или %s</source>
        <translation>the card codes in rows %s were taken from number cells and filled with leading zeros to %d digits where shorter: check them or %s</translation>
    </message>
    <message>
        <source>Взять эти коды карт?</source>
        <translation>Take these card codes?</translation>
    </message>
    <message>
        <source>имена или подразделения в строках %s взяты из ячеек с числом или датой: ведущие нули или вид, в котором их набрали, могли потеряться, проверьте их или %s</source>
        <translation>the names or departments in rows %s were taken from cells holding a number or a date: leading zeros or the form they were typed in may have been lost, check them or %s</translation>
    </message>
</context>
<context>
    <name>OdsReader</name>
    <message>
        <source>Файл %s не удалось прочитать как таблицу OpenDocument (.ods): %s.</source>
        <translation>The file %s could not be read as an OpenDocument spreadsheet (.ods): %s.</translation>
    </message>
    <message>
        <source>ошибка XML в %s, строка %d: %s</source>
        <translation>XML error in %s, line %d: %s</translation>
    </message>
    <message>
        <source>в файле нет части %s</source>
        <translation>the file has no part %s</translation>
    </message>
    <message>
        <source>строка %d: столбец за пределами листа</source>
        <translation>row %d: a column beyond the sheet</translation>
    </message>
    <message>
        <source>строка %d: ошибка XML в %s (строка %d текста XML): %s</source>
        <translation>row %d: XML error in %s (line %d of the XML): %s</translation>
    </message>
    <message>
        <source>файл защищён паролем; снимите пароль в программе, которой он сохранён («Сохранить как» без пароля), и импортируйте его снова</source>
        <translation>the file is protected by a password; remove the password in the program it was saved with («Save As» without a password) and import it again</translation>
    </message>
    <message>
        <source>формула без вычисленного значения</source>
        <translation>a formula without a calculated value</translation>
    </message>
</context>
<context>
    <name>XlsReader</name>
    <message>
        <source>Файл %s не удалось прочитать как книгу Excel 97-2003 (.xls): %s.</source>
        <translation>The file %s could not be read as an Excel 97-2003 workbook (.xls): %s.</translation>
    </message>
    <message>
        <source>книга защищена паролем</source>
        <translation>the workbook is protected by a password</translation>
    </message>
    <message>
        <source>в книге нет листов</source>
        <translation>the workbook has no sheets</translation>
    </message>
    <message>
        <source>повреждён заголовок или таблица размещения</source>
        <translation>its header or allocation table is damaged</translation>
    </message>
    <message>
        <source>файл повреждён или обрезан</source>
        <translation>the file is damaged or cut short</translation>
    </message>
    <message>
        <source>это книга Excel 5.0/95; сохраните её как книгу Excel 97-2003 или .xlsx</source>
        <translation>it is an Excel 5.0/95 workbook; save it as an Excel 97-2003 workbook or as .xlsx</translation>
    </message>
    <message>
        <source>нет начала книги</source>
        <translation>the workbook has no beginning</translation>
    </message>
    <message>
        <source>лист за пределами книги</source>
        <translation>a sheet beyond the workbook</translation>
    </message>
    <message>
        <source>нет начала листа</source>
        <translation>the sheet has no beginning</translation>
    </message>
    <message>
        <source>строка %d: ссылка на отсутствующую строку %d</source>
        <translation>row %d: a reference to the missing string %d</translation>
    </message>
    <message>
        <source>строка %d: запись ячейки повреждена</source>
        <translation>row %d: a cell record is damaged</translation>
    </message>
    <message>
        <source>больше %d строк текста</source>
        <translation>more than %d strings</translation>
    </message>
    <message>
        <source>формула без вычисленного значения</source>
        <translation>a formula without a calculated value</translation>
    </message>
    <message>
        <source>ошибка в ячейке (%s)</source>
        <translation>an error value in the cell (%s)</translation>
    </message>
</context>
<context>
    <name>SheetFileReader</name>
    <message>
        <source>Файл %s не прочитан: формат не поддерживается. Читаются книги .xlsx, .ods и .xls (их первый лист) и текст с разделителями .csv.</source>
        <translation>The file %s was not read: the format is not supported. Workbooks in .xlsx, .ods and .xls (their first sheet) and delimited text in .csv are read.</translation>
    </message>
    <message>
        <source>Файл %s не прочитан: он защищён паролем. Сохраните его без пароля («Сохранить как») и импортируйте снова.</source>
        <translation>The file %s was not read: it is protected by a password. Save it without a password («Save As») and import it again.</translation>
    </message>
    <message>
        <source>Файл %s не прочитан: %s.</source>
        <translation>The file %s was not read: %s.</translation>
    </message>
</context>
<context>
    <name>SheetLimits</name>
    <message>
        <source>больше %d заполненных ячеек</source>
        <translation>more than %d filled cells</translation>
    </message>
    <message>
        <source>в строках больше %d ячеек</source>
        <translation>the rows hold more than %d cells</translation>
    </message>
</context>
<context>
    <name>XmlReader</name>
    <message>
        <source>элементы вложены глубже %d уровней</source>
        <translation>elements are nested deeper than %d levels</translation>
    </message>
    <message>
        <source>ссылка на внешний объект «&amp;%s;», текст которого в файле не записан</source>
        <translation>a reference to the external entity «&amp;%s;», whose text the file does not hold</translation>
    </message>
    <message>
        <source>в тексте элемента другой элемент</source>
        <translation>an element inside the text of an element</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Папку %s открыть не удалось: на этом компьютере нет программы, которая открывает папки.</source>
        <translation>The folder %s could not be opened: no program on this computer opens folders.</translation>
    </message>
    <message>
        <source>Значения устройства взяты в проект</source>
        <translation>The controller's values were taken into the project</translation>
    </message>
    <message>
        <source>Новых событий нет</source>
        <translation>No new events</translation>
    </message>
</context>
<context>
    <name>EventLogFilters</name>
    <message>
        <source>Показать:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>Последнее чтение журнала или архив всех чтений контроллера</source>
        <translation>The last event log reading, or the archive of every reading of a controller</translation>
    </message>
    <message>
        <source>Последнее чтение</source>
        <translation>Last reading</translation>
    </message>
    <message>
        <source>Найти...</source>
        <translation>Find...</translation>
    </message>
    <message>
        <source>Показать события, в любом столбце которых есть этот текст</source>
        <translation>Show the events that have this text in any column</translation>
    </message>
    <message>
        <source>с</source>
        <translation>from</translation>
    </message>
    <message>
        <source>по</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Показать все события</source>
        <translation>Show every event</translation>
    </message>
    <message>
        <source>Показано событий из всех</source>
        <translation>Events shown of all</translation>
    </message>
    <message>
        <source>Все события</source>
        <translation>All events</translation>
    </message>
    <message>
        <source>Все пользователи</source>
        <translation>All users</translation>
    </message>
    <message>
        <source>Все зоны</source>
        <translation>All zones</translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation>%1 of %2</translation>
    </message>
</context>
<context>
    <name>TEventDayStrip</name>
    <message>
        <source>%1: событий %2, тревог %3, неисправностей %4</source>
        <translation>%1: %2 events, %3 alarms, %4 troubles</translation>
    </message>
</context>
<context>
    <name>TEventArchive</name>
    <message>
        <source>Архив событий %s: %s</source>
        <translation>Event archive %s: %s</translation>
    </message>
    <message>
        <source>файл записан более новой версией программы (версия %d) и оставлен без изменений</source>
        <translation>the file was written by a newer version of the program (version %d) and was left unchanged</translation>
    </message>
    <message>
        <source>файл не является архивом событий</source>
        <translation>the file is not an event archive</translation>
    </message>
    <message>
        <source>на месте файла архива находится папка, а не файл</source>
        <translation>a folder stands where the archive&apos;s file should be</translation>
    </message>
    <message>
        <source>в папке %s нельзя создавать и изменять файлы</source>
        <translation>files cannot be created or changed in the folder %s</translation>
    </message>
</context>
<context>
    <name>TEventArchiveView</name>
    <message>
        <source>Архив %1 (%2), событий: %3</source>
        <translation>Archive %1 (%2), events: %3</translation>
    </message>
    <message>
        <source>Архив событий %1 больше не содержит этот контроллер.</source>
        <translation>The event archive %1 no longer holds this controller.</translation>
    </message>
    <message>
        <source>Архив контроллера %1 не показан, показано последнее чтение.<byte value="xd"/>
%2</source>
        <translation>The archive of controller %1 is not shown; the last reading is shown instead.<byte value="xd"/>
%2</translation>
    </message>
</context>
<context>
    <name>EventArchiveReading</name>
    <message>
        <source>События этого чтения не сохранены в архив.<byte value="xd"/>
%s<byte value="xd"/>
Журнал вычитан; сохранённые ранее события не затронуты.</source>
        <translation>The events of this reading were not saved in the archive.<byte value="xd"/>
%s<byte value="xd"/>
The log was read; the events archived before are untouched.</translation>
    </message>
    <message>
        <source>Контроллер не сообщил пригодный серийный номер: события не сохранены в архив.</source>
        <translation>The controller did not report a usable serial number: the events were not saved in the archive.</translation>
    </message>
</context>
<context>
    <name>EventsCommand</name>
    <message>
        <source>В архиве нет событий контроллера с серийным номером %s (%s).</source>
        <translation>The archive holds no events of the controller with serial number %s (%s).</translation>
    </message>
    <message>
        <source>В архиве нет событий контроллера %s с серийным номером %s; под этим номером в нём: %s.</source>
        <translation>The archive holds no events of a %s controller with serial number %s; under that number it holds: %s.</translation>
    </message>
    <message>
        <source>В архиве события контроллеров разных типов с серийным номером %s: %s. Укажите тип: --type ТИП.</source>
        <translation>The archive holds events of controllers of different types with serial number %s: %s. Name the type: --type TYPE.</translation>
    </message>
</context>
<context>
    <name>TDeviceOperations</name>
    <message>
        <source>Журнал событий контроллера не продолжает события, сохранённые в архиве при прошлом чтении: с тех пор журнал начат заново, заполнен заново или прошёл полный круг, либо это другой контроллер с тем же серийным номером. Вычитанные события сохраняются в архиве после прежних.</source>
        <translation>The controller&apos;s event log does not go on from the events archived at the last reading: since then the log started again, was filled again or went round the whole ring, or this is another controller with the same serial number. The events read are archived after the earlier ones.</translation>
    </message>
    <message>
        <source>Новыми считаются все записи журнала: %d.</source>
        <translation>All the log&apos;s records count as new: %d.</translation>
    </message>
    <message>
        <source>Архив событий не сказал, какие записи журнала новые, поэтому вычитаны последние %d.<byte value="xd"/>
%s</source>
        <translation>The event archive could not say which log records are new, so the newest %d were read.<byte value="xd"/>
%s</translation>
    </message>
    <message>
        <source>Проект контроллера %s, подключён контроллер %s. Всё равно отправить?</source>
        <translation>The project is of controller %s; controller %s is connected. Upload all the same?</translation>
    </message>
    <message>
        <source>Резервная копия конфигурации контроллера не сделана, поэтому в контроллер ничего не записано.<byte value="xd"/>
%s</source>
        <translation>The backup of the controller's configuration was not made, so nothing was written into the controller.<byte value="xd"/>
%s</translation>
    </message>
</context>
<context>
    <name>TBackupStore</name>
    <message>
        <source>Не удалось создать папку резервных копий %s.</source>
        <translation>Could not create the backup folder %s.</translation>
    </message>
    <message>
        <source>Не удалось записать резервную копию в файл %s: %s</source>
        <translation>Could not write the backup to the file %s: %s</translation>
    </message>
    <message>
        <source>Папка резервных копий %s — символическая ссылка; через неё ничего не записывается.</source>
        <translation>The backup folder %s is a symbolic link; nothing is written through it.</translation>
    </message>
    <message>
        <source>Пропущено в папке резервных копий: %s (%s).</source>
        <translation>Passed over in the backup folder: %s (%s).</translation>
    </message>
    <message>
        <source>это не обычный файл</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>файл больше %d МБ</source>
        <translation>a file larger than %d MB</translation>
    </message>
</context>
<context>
    <name>FileRead</name>
    <message>
        <source>это не обычный файл</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>файл больше %1 байт</source>
        <translation>a file larger than %1 bytes</translation>
    </message>
</context>
<context>
    <name>TBackupProjects</name>
    <message>
        <source>Не удалось прочитать резервную копию %s.</source>
        <translation>Could not read the backup %s.</translation>
    </message>
</context>
<context>
    <name>TBackupCheckBox</name>
    <message>
        <source>Резервная копия</source>
        <translation>Backup first</translation>
    </message>
    <message>
        <source>Перед отправкой сохранить конфигурацию, которую хранит устройство, в резервную копию</source>
        <translation>Before an upload, keep the configuration the device holds as a backup</translation>
    </message>
</context>
<context>
    <name>TfrmBackups</name>
    <message>
        <source>Резервных копий контроллера %1 нет.</source>
        <translation>There are no backups of controller %1.</translation>
    </message>
    <message>
        <source>Резервные копии контроллера %1, новые сверху. Копия делается перед каждой отправкой в устройство.</source>
        <translation>Backups of controller %1, newest first. A backup is made before every upload into the device.</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Тип устройства</source>
        <translation>Device type</translation>
    </message>
    <message>
        <source>Серийный номер</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Открыть как проект</source>
        <translation>Open as project</translation>
    </message>
    <message>
        <source>Загрузить копию в окно, как это делает &quot;Вычитать из устройства&quot;</source>
        <translation>Load the backup into the window, as &quot;Read from device&quot; does</translation>
    </message>
    <message>
        <source>Сравнить с проектом</source>
        <translation>Compare with project</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Открыть копию как проект</source>
        <translation>Open the backup as project</translation>
    </message>
    <message>
        <source>В резервной копии</source>
        <translation>In the backup</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Резервные копии...</source>
        <translation>Backups...</translation>
    </message>
    <message>
        <source>(все контроллеры)</source>
        <translation>(all controllers)</translation>
    </message>
    <message>
        <source>Открыта резервная копия: %s</source>
        <translation>Backup opened: %s</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Не удалось записать файл %s</source>
        <translation>Unable to write to %s</translation>
    </message>
</context>
<context>
    <name>TControllerImage</name>
    <message>
        <source>на его месте не обычный файл</source>
        <translation>something other than a regular file is in its place</translation>
    </message>
</context>
<context>
    <name>TStoreUrl</name>
    <message>
        <source>Адрес хранилища «%s» не понят: нужен вид postgresql://пользователь@сервер:5432/база.</source>
        <translation>The store address “%s” is not understood: it must look like postgresql://user@server:5432/database.</translation>
    </message>
    <message>
        <source>Адрес хранилища %s содержит пароль. Пароль не хранится в настройках и не передаётся в командной строке: укажите его в файле ~/.pgpass или в переменной окружения PGPASSWORD.</source>
        <translation>The store address %s holds a password. The password is neither kept in the settings nor given on the command line: put it into ~/.pgpass or the environment variable PGPASSWORD.</translation>
    </message>
    <message>
        <source>Адрес хранилища %s: параметр «%s» не поддерживается (допустимы: %s).</source>
        <translation>Store address %s: the setting “%s” is not supported (allowed: %s).</translation>
    </message>
    <message>
        <source>Адрес хранилища %s: недопустимое значение «%s».</source>
        <translation>Store address %s: “%s” is not a valid value.</translation>
    </message>
</context>
<context>
    <name>TStoreDatabase</name>
    <message>
        <source>Хранилище %s: %s</source>
        <translation>Store %s: %s</translation>
    </message>
    <message>
        <source>Не удалось подключиться к серверу хранилища %s: %s</source>
        <translation>Could not connect to the store server %s: %s</translation>
    </message>
    <message>
        <source>Пароль программа берёт из файла ~/.pgpass или из переменной окружения PGPASSWORD.</source>
        <translation>The program takes the password from ~/.pgpass or from the environment variable PGPASSWORD.</translation>
    </message>
    <message>
        <source>нет драйвера PostgreSQL для Qt (в Debian: пакет libqt6sql6-psql)</source>
        <translation>Qt's PostgreSQL driver is missing (on Debian: the package libqt6sql6-psql)</translation>
    </message>
</context>
<context>
    <name>TStoreSchema</name>
    <message>
        <source>записано более новой версией программы (версия %d, эта программа знает версию %d) и оставлено без изменений</source>
        <translation>written by a newer version of the program (version %d, this program knows version %d) and left as it is</translation>
    </message>
    <message>
        <source>файл не является архивом событий</source>
        <translation>the file is not an event archive</translation>
    </message>
    <message>
        <source>таблицы хранилища (версия %d) ещё не созданы, а создать их может только владелец базы: %s</source>
        <translation>the store's tables (version %d) are not made yet, and only the database's owner can make them: %s</translation>
    </message>
    <message>
        <source>файл не является очередью отправки на сервер хранилища</source>
        <translation>the file is not a queue for the store server</translation>
    </message>
</context>
<context>
    <name>TStoreOutbox</name>
    <message>
        <source>Очередь отправки на сервер хранилища %s: %s</source>
        <translation>Queue for the store server %s: %s</translation>
    </message>
</context>
<context>
    <name>TCompanyStore</name>
    <message>
        <source>%s<byte value="xd"/>
Программа работает без сервера: сделанное сохраняется на этом компьютере и будет отправлено на сервер, когда он станет доступен.</source>
        <translation>%s<byte value="xd"/>
The program works without the server: what is done is kept on this computer and sent to the server when it can be reached.</translation>
    </message>
    <message>
        <source>Сделанное сохранено только на этом компьютере и на сервер не попадёт: %s</source>
        <translation>What was done is kept on this computer only and will not reach the server: %s</translation>
    </message>
    <message>
        <source>Ждут отправки на сервер: чтения журнала — %d, резервные копии — %d, образы — %d</source>
        <translation>Waiting for the server: log readings %d, backups %d, images %d</translation>
    </message>
    <message>
        <source>Сервер хранилища недоступен. %s</source>
        <translation>The store server cannot be reached. %s</translation>
    </message>
</context>
<context>
    <name>TfrmStore</name>
    <message>
        <source>Отправить на сервер</source>
        <translation>Send to the server</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Хранилище</source>
        <translation>Store</translation>
    </message>
    <message>
        <source>Отправляет на сервер то, что ждёт отправки, и копирует туда резервные копии и образы контроллеров с этого компьютера. Что уже есть на сервере, не повторяется.</source>
        <translation>Sends what waits to the server and copies this computer's backups and controller images there. Nothing the server has is sent twice.</translation>
    </message>
    <message>
        <source>Сервер: %s</source>
        <translation>Server: %s</translation>
    </message>
    <message>
        <source>Сервер хранилища не задан: архив событий, резервные копии и образы контроллеров хранятся только на этом компьютере. Сервер задаётся в файле настроек: [Store] Url=postgresql://пользователь@сервер:5432/база</source>
        <translation>No store server is set: the event archive, the backups and the controllers' images are kept on this computer only. The server is set in the settings file: [Store] Url=postgresql://user@server:5432/database</translation>
    </message>
    <message>
        <source>Сервер доступен; пользователь %s, версия схемы %d.</source>
        <translation>The server answers; user %s, schema version %d.</translation>
    </message>
    <message>
        <source>Всё сделанное на этом компьютере есть на сервере.</source>
        <translation>Everything done on this computer is on the server.</translation>
    </message>
    <message>
        <source>Отправлено: ждавшее отправки — %d, события архива — %d, резервные копии — %d, образы — %d.</source>
        <translation>Sent: what waited %d, archived events %d, backups %d, images %d.</translation>
    </message>
</context>
<context>
    <name>StoreCommand</name>
    <message>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>не задан (только папки этого компьютера)</source>
        <translation>none (this computer's folders only)</translation>
    </message>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Версия схемы</source>
        <translation>Schema version</translation>
    </message>
    <message>
        <source>Ждут отправки</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>чтения журнала — %d, резервные копии — %d, образы — %d</source>
        <translation>log readings %d, backups %d, images %d</translation>
    </message>
    <message>
        <source>Сервер хранилища не задан: укажите --store postgresql://пользователь@сервер/база или [Store] Url в файле настроек.</source>
        <translation>No store server is set: give --store postgresql://user@server/database or [Store] Url in the settings file.</translation>
    </message>
    <message>
        <source>Отправлено: ждавшее отправки — %d, события архива — %d, резервные копии — %d, образы — %d</source>
        <translation>Sent: what waited %d, archived events %d, backups %d, images %d</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Хранилище...</source>
        <translation>Store...</translation>
    </message>
</context>
<context>
    <name>TfrmBackups</name>
    <message>
        <source>Кто сделал</source>
        <translation>Made by</translation>
    </message>
    <message>
        <source>на сервере, № %1</source>
        <translation>on the server, no. %1</translation>
    </message>
    <message>
        <source>%1 на компьютере %2</source>
        <translation>%1 on computer %2</translation>
    </message>
</context>
<context>
    <name>TCompanyStore</name>
    <message>
        <source>Сервер хранилища %s больше не хранит эту резервную копию.</source>
        <translation>The store server %s no longer holds this backup.</translation>
    </message>
    <message>
        <source>Не удалось сохранить копию резервной копии с сервера в файл %s: %s</source>
        <translation>Could not save the copy of the server's backup to the file %s: %s</translation>
    </message>
</context>
</TS>
